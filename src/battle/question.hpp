#pragma once

#include <string_view>

namespace atb::battle {

// Every kind of question the battle asks.
enum class Question {
  unitCount,        // how many units are on the field
  unitName,         // the name of the unit in a slot being entered
  setupValue,       // its ATB value
  takingAction,     // whether the active unit takes its action
  savedActionUsed,  // whether a saved action is used this turn
  newestValue,      // the newest ATB value of a unit using its saved action
  battleOver,       // whether the battle is over
  heldSlot,         // the slot of a unit holding an action
  heldValue,        // its newest ATB value
  anotherHeld,      // whether another unit holds an action
};

// What a question wants typed.
enum class Answer { yesOrNo, number, name };

// What every part of the program needs to know of a kind of question, in one place: a new kind
// is a new case below, and the switch fails to compile (-Wswitch) until it has one.
struct QuestionTraits {
  // Its name in the event stream.
  std::string_view wire;
  // What it asks, in plain words for players; setup's questions are "Setting up".
  std::string_view plainWords;
  Answer answer = Answer::yesOrNo;
  // Asked while the units are entered, before combat begins.
  bool setup = false;
  // Asked about the unit being entered in a slot (its name or its value).
  bool entersUnit = false;
  // Asked about the active unit: whether it acts, uses its saved action, and its newest value.
  bool aboutActiveUnit = false;
};

[[nodiscard]] constexpr QuestionTraits traitsOf(Question question) {
  constexpr std::string_view settingUp = "Setting up";
  switch (question) {
    case Question::unitCount:
      return {"unitCount", settingUp, Answer::number, true, false, false};
    case Question::unitName:
      return {"unitName", settingUp, Answer::name, true, true, false};
    case Question::setupValue:
      return {"setupValue", settingUp, Answer::number, true, true, false};
    case Question::takingAction:
      return {"takingAction", "Taking an action?", Answer::yesOrNo, false, false, true};
    case Question::savedActionUsed:
      return {"savedActionUsed",
              "Using the saved action this turn?",
              Answer::yesOrNo,
              false,
              false,
              true};
    case Question::newestValue:
      return {"newestValue",  "Newest ATB value, after the saved action?",
              Answer::number, false,
              false,          true};
    case Question::battleOver:
      return {"battleOver", "Is the battle over?", Answer::yesOrNo, false, false, false};
    case Question::heldSlot:
      return {"heldSlot", "Which unit was holding an action?", Answer::number, false, false, false};
    case Question::heldValue:
      return {"heldValue", "Newest ATB value, for the action held?", Answer::number, false, false,
              false};
    case Question::anotherHeld:
      return {"anotherHeld", "Is another unit holding an action?", Answer::yesOrNo, false, false,
              false};
  }
  return {};
}

[[nodiscard]] constexpr bool inSetup(Question question) { return traitsOf(question).setup; }

}  // namespace atb::battle
