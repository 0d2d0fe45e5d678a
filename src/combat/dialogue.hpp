#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "combat/commands.hpp"
#include "combat/ending.hpp"
#include "combat/message.hpp"
#include "combat/observer.hpp"
#include "console/input.hpp"
#include "console/output.hpp"

namespace atb::combat {

using console::Flushing;
using console::LineEnds;

// The only way in or out of the program: prompts and reports to the output stream, words and
// integers from the input stream, diagnostics to the error stream. Any streams will do, so a
// whole battle can run on in-memory text.
//
// Output is flushed as `flushing` says, always before the program waits for input; reads yield
// nothing once the input has ended or failed, and nothing once output has failed, so a battle
// stops at the first text that could not be delivered.
class Dialogue {
 public:
  Dialogue(std::istream& in, std::ostream& out, std::ostream& err,
           Flushing flushing = Flushing::beforeWaiting);
  // The input holds on to the output it flushes; neither may move.
  Dialogue(const Dialogue&) = delete;
  Dialogue& operator=(const Dialogue&) = delete;

  // Writes the pieces (literal text, other text, unit names, integers) back to back, then
  // `lineEnds` line ends.
  template <typename... Pieces>
  void say(LineEnds lineEnds, const Pieces&... pieces) {
    sayFormatted((message::roomFor(pieces) + ... + 0),
                 [&pieces...](char* at) {
                   ((at = message::put(at, pieces)), ...);
                   return at;
                 },
                 lineEnds);
  }
  // Where the last message began, counted in bytes of output: for whoever shows it again.
  [[nodiscard]] std::uint64_t messageStart() const { return messageStart_; }

  // Like say, for text printed so often that going piece by piece costs too much: `format`
  // writes at most `size` bytes at the pointer it is given and returns the end of them.
  template <typename Format>
  void sayFormatted(std::size_t size, Format format, LineEnds lineEnds) {
    messageStart_ = output_.position();
    const auto count = static_cast<std::size_t>(lineEnds);
    char* end = format(output_.room(size + count));
    for (std::size_t i = 0; i < count; ++i) {
      *end++ = '\n';
    }
    output_.commit(end);
  }

  // The next run of non-white-space bytes, exactly as typed.
  [[nodiscard]] std::optional<std::string> readWord();
  // The answer to a Yes-or-No question. A word that is neither is returned all the same, for the
  // question to treat as it says, and a hint on the error stream names it. Only whether the word
  // is exactly Yes or No matters, so of a long word only its first bytes are kept: still neither.
  [[nodiscard]] std::optional<std::string> readAnswer();

  // An optional sign and decimal digits; reading stops at the first byte that cannot continue
  // the number and leaves it unread. Text that is not a number, and numbers outside 32 bits,
  // are reported and skipped, and the read goes on.
  [[nodiscard]] std::optional<std::int32_t> readInteger();

  // readInteger, until a value from `lowest` to `highest()` comes; each value outside that range
  // is reported with complaint(value). The highest is asked after each read: a change typed
  // at the question may have moved it.
  template <typename Highest, typename Complaint>
  [[nodiscard]] std::optional<std::int32_t> readIntegerWithin(std::int32_t lowest, Highest highest,
                                                              Complaint complaint) {
    while (true) {
      std::string taken;
      const std::optional<std::int32_t> value = takeInteger(taken);
      if (!value || (*value >= lowest && *value <= highest())) {
        if (value) {
          accept(taken);
        }
        return value;
      }
      refuse(complaint(*value));
    }
  }

  // What a filter makes of a word: take it (as the filter may have rewritten it), take it and
  // read the rest of its line next, as typed (a name and its ATB value on one line), pass over
  // it (it is not taken, and the read goes on with the next word), or stop (this read and every
  // later one yield nothing, as at the end of the input).
  enum class Verdict { take, takeWithRest, passOver, stop };
  // The words typed after a word on its line: the first few, each cut to what a complaint
  // quotes, and how many there were.
  struct RestOfLine {
    std::vector<std::string> words;
    std::size_t count = 0;
  };
  // The filter knows which question is asked (the observer is told it) and so what the word must
  // be. A word it takes where a number is wanted must be that number, whole. It sees what else
  // was typed on the word's line (and taken with it), so that a line is taken or refused whole.
  using Filter = std::function<Verdict(std::string& word, const RestOfLine& rest)>;
  // With a filter, every read takes a whole word and shows it to the filter first. `refused`
  // runs after each word that was passed over or refused, so that the question can be shown
  // again. Without one (the default), every word is taken as it comes.
  void setFilter(Filter filter, std::function<void()> refused);

  // A word that begins with ":" is a command in every mode, never an answer or a name. Its
  // arguments are the words after it on its own line, as many as the command takes: with
  // fewer or more, the whole line is refused. The battle's own commands (those that change it)
  // go to the command hook first, which says what it did, with the command as taken, to be
  // journaled as one line. Any other command goes to the filter, or is refused without one.
  enum class Command { unknown, refused, changed, withdrawn, ended };
  struct CommandOutcome {
    Command what = Command::unknown;
    std::string taken;
  };
  using CommandHook = std::function<CommandOutcome(const CommandInfo& command,
                                                   const std::vector<std::string>& arguments)>;
  void setCommandHook(CommandHook hook) { commandHook_ = std::move(hook); }
  // Without a filter, a refused command stops the battle (a script stops at its first slip)
  // unless this is turned off, as for a journal's words, which are checked otherwise.
  void setStopAtRefusedCommand(bool stop) { stopAtRefusedCommand_ = stop; }
  // The battle stopped because a command was refused.
  [[nodiscard]] bool stoppedAtCommand() const { return stoppedAtCommand_; }
  // The last read yielded nothing because a change withdrew the question (its unit left, or is
  // no longer due), or because the battle was ended now. Both hold until the next read.
  [[nodiscard]] bool withdrawn() const { return withdrawn_; }
  [[nodiscard]] bool ended() const { return ended_; }
  // The errno of a failed read, 0 when the input just ended or goes on.
  [[nodiscard]] int readError() const { return input_.error(); }
  // The errno of a failed write of the dialogue, 0 while none failed.
  [[nodiscard]] int writeError() const { return output_.failed() ? output_.error() : 0; }

  // `observer` is told every word the dialogue takes, as taken (Observer::taken): a name, an
  // answer as kept, the sign and digits of a number, a command that changed the battle. Words
  // discarded with a complaint are not taken.
  void observe(Observer& observer) { observer_ = &observer; }

  // Bytes that came from the input and were not taken yet, for another dialogue to read first.
  [[nodiscard]] std::string takeUnread();

  // Flushes the dialogue first, so that a log holding both streams keeps their order.
  void diagnose(std::string_view message);
  // A diagnostic that follows the dialogue without flushing it: written once what was said
  // before it is delivered (see Output::follow), so a note after every report costs no write of
  // its own, and still comes after that report and before any later diagnostic.
  void note(std::string_view message);
  void flush();

  // Delivers what is pending, names on the error stream whatever kept the battle from
  // concluding (a failed write, exhausted memory, a failed read, or the end of the input), and
  // returns the exit status: 0 only when the battle concluded, every byte of the dialogue was
  // written and every diagnostic too.
  // A battle that stopped for a reason of its wrapper's (`cause`, when not empty) says that
  // instead of naming its input; one stopped by a signal says `cause` alone, whatever failed
  // after it (a terminal that hung up fails every write).
  [[nodiscard]] int finish(Ending ending, std::string_view cause = {});

 private:
  // Shows what is pending as a read requires and skips white space: false when there is no
  // word to read, because the input ended or failed or the output failed.
  [[nodiscard]] bool startRead();

  // readInteger without telling whoever listens; `taken` gets the sign and digits as taken.
  [[nodiscard]] std::optional<std::int32_t> takeInteger(std::string& taken);
  // Hands a taken word to whoever listens.
  void accept(std::string_view word);
  // What a read does after a command: goes on with the next word, hands the word on to the
  // filter, or yields nothing (withdrawn() and ended() say why).
  enum class AfterCommand { nextWord, handOn, yieldNothing };
  [[nodiscard]] AfterCommand command(const std::string& word);
  // The next word as the filter, if any, makes it: nothing when the input ended, the filter
  // stopped the dialogue or a command withdrew the question. `keep` as for Input::takeWordInto.
  [[nodiscard]] std::optional<std::string> takeWord(std::size_t keep);
  // A word is not taken: says why, and lets the question be shown again.
  void refuse(std::string_view message);
  // Takes the rest of the line: its first `whole` words as they are, a few more cut for
  // quoting; returns how many words there were.
  std::size_t takeRestOfLine(std::vector<std::string>& words, std::size_t whole);
  // A command was refused (and said why): the read goes on, or the battle stops.
  [[nodiscard]] AfterCommand commandRefused();

  console::Output output_;
  console::Input input_;
  std::ostream& err_;
  Filter filter_;
  std::function<void()> refused_;
  CommandHook commandHook_;
  bool stopped_ = false;
  bool withdrawn_ = false;
  bool ended_ = false;
  // The rest of a line whose first word was taken with it, read before any more input.
  std::vector<std::string> pending_;
  bool stopAtRefusedCommand_ = true;
  bool stoppedAtCommand_ = false;
  std::uint64_t messageStart_ = 0;
  Observer* observer_ = nullptr;
};

// Answers match exactly, case included: "yes", "YES" and "Y" are neither word.
[[nodiscard]] inline bool isYes(std::string_view answer) { return answer == "Yes"; }
[[nodiscard]] inline bool isNo(std::string_view answer) { return answer == "No"; }

}  // namespace atb::combat
