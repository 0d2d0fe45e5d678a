#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "battle/state.hpp"
#include "combat/dialogue.hpp"
#include "combat/observer.hpp"

namespace atb::combat {

// Asks `question` about the unit in `slot`, if any: the battle's state, the dialogue's commands
// and the observer all know what waits. Every question of the flow is asked through here.
void ask(battle::BattleState& state, Observer& observer, Question question,
         std::optional<std::size_t> slot);

// The two questions whose words name their unit, as the flow asks them.
void sayTakingAction(Dialogue& dialogue, const battle::Unit& unit);
void sayHeldValue(Dialogue& dialogue, const battle::Unit& unit);
// Says the waiting question again when its words name its unit, with the name the unit has now
// (a change may have renamed it); false, saying nothing, for any other question.
bool sayAgainByName(Dialogue& dialogue, const battle::BattleState& state);

// The commands that change a battle while it runs, typed at any question once combat has begun,
// in every mode:
//   :remove UNIT            the unit leaves the battle
//   :add NAME VALUE         a unit joins, with an ATB value as at setup
//   :set UNIT COUNTDOWN     the unit's countdown becomes COUNTDOWN
//   :rename UNIT NAME       the unit is called NAME
//   :end                    the battle concludes now
// Each is a row of combat/commands, carried out by its handler here, its arguments read as their
// kinds are by combat/arguments (UNIT is a slot number as the last report showed it, or a name
// only one unit has). A change
// keeps the pass on the unit it stood at: no unit is skipped or visited twice because of it. A
// unit that joins is placed after the last unit whose countdown is not smaller, no other moved; it
// first ticks in this pass when it lands after the pass position, else in the next. A removed
// unit's question is withdrawn, and so is an active unit's whose countdown is set above 0. The last
// unit cannot leave: :end ends a battle.
class Changes {
 public:
  Changes(Dialogue& dialogue, battle::BattleState& state, Observer& observer);

  // The dialogue's command hook.
  [[nodiscard]] Dialogue::CommandOutcome operator()(const CommandInfo& command,
                                                    const std::vector<std::string>& arguments);

 private:
  // The arguments a change takes, as read (combat/arguments), by kind: a command takes at most
  // one of each.
  struct Taken {
    std::size_t unit = 0;
    std::string name;
    std::int32_t value = 0;
    std::int32_t countdown = 0;
  };
  // What carries out a change: its arguments as read, and the command as it is journaled.
  using Carry = Dialogue::CommandOutcome (Changes::*)(const Taken& taken, std::string journaled);
  struct Handler {
    Carry carry;
    // Taken while the units are still entered too; every other change waits for combat.
    bool inSetup = false;
  };

  // The slot of a unit other than the one in `except` that bears `name`, if any.
  [[nodiscard]] std::optional<std::size_t> holderOf(std::string_view name, std::size_t except);
  Dialogue::CommandOutcome refuse(const std::string& why);
  // Tells the observer what changed.
  void tell(const Change& change);

  Dialogue::CommandOutcome remove(const Taken& taken, std::string journaled);
  Dialogue::CommandOutcome add(const Taken& taken, std::string journaled);
  Dialogue::CommandOutcome set(const Taken& taken, std::string journaled);
  Dialogue::CommandOutcome rename(const Taken& taken, std::string journaled);
  Dialogue::CommandOutcome end(const Taken& taken, std::string journaled);

  // How many units bear each name: counted at the first name asked about, then kept by each
  // change, so that a name is found free in a look, not a pass over the roster (a journal of
  // many :add lines replays in linear time).
  void named(std::string_view name, bool came);

  Dialogue& dialogue_;
  battle::BattleState& state_;
  Observer& observer_;
  std::unordered_map<std::string, std::size_t> names_;
  bool namesCounted_ = false;
};

}  // namespace atb::combat
