#include "journal/journal_format.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <utility>

#include "combat/commands.hpp"
#include "combat/dialogue.hpp"
#include "combat/flow.hpp"
#include "console/block.hpp"
#include "console/escape.hpp"
#include "console/input.hpp"

namespace atb::journal {

namespace {

// A line as it is read, judged on its face without being kept: its size, its first bytes, and
// whether white space is in it. Control bytes matter only in bytes after the last line end,
// which are looked at again once they are known to be that.
struct Line {
  std::uint64_t size = 0;
  std::string first;
  bool whiteSpace = false;
  bool control = false;

  // Enough to quote the line, and what follows any word the battle keeps of it whole.
  static constexpr std::size_t kept = 2 * console::keptForQuoting;

  void take(std::string_view bytes) {
    if (first.size() < kept) {
      first += bytes.substr(0, kept - first.size());
    }
    // console::isWhiteSpace's bytes but the line end, each found with memchr rather than by a
    // loop over every byte: a file that is no journal can be one line of gigabytes.
    for (const char space : {' ', '\t', '\r', '\v', '\f'}) {
      whiteSpace = whiteSpace || std::memchr(bytes.data(), space, bytes.size()) != nullptr;
    }
    size += bytes.size();
  }

  // Whether the line is `word`, a word the battle took while this line was all it had: a run
  // of its bytes from its start, or, for a number with many leading zeros, shorter still. So
  // the same size and the same first bytes make it the line.
  [[nodiscard]] bool is(std::string_view word) const {
    return size == word.size() && word.substr(0, first.size()) == first;
  }
  [[nodiscard]] bool beginsWith(std::string_view word) const {
    return word.size() < size &&
           (word.size() <= first.size() ? std::string_view(first).starts_with(word)
                                        : word.starts_with(first));
  }
};

// What is wrong with a line on its face, whatever the battle makes of it.
std::string faultOnItsFace(const Line& line) {
  if (line.size == 0) {
    return "is blank; a journal line holds one word";
  }
  // A change of the battle is one line: its command and words, blanks between them.
  if (line.whiteSpace && !line.first.starts_with(':')) {
    return console::quoteWord(line.first) + " is more than one word";
  }
  // The table's own commands are never taken; :undo, the likeliest, is named.
  if (const std::string_view undo = combat::command(combat::CommandId::undo).name; line.is(undo)) {
    return "holds " + std::string(undo) + ", which is never journaled";
  }
  return "";
}

// What is wrong with the bytes after the last line end, taken for a word cut short; `lines`
// complete lines come before them.
std::string faultOfTail(const Line& tail, std::size_t lines) {
  const std::string quoted = console::quoteWord(tail.first);
  if (lines == 0) {
    return quoted + " has no line end; this is not a journal of a battle";
  }
  if (std::string fault = faultOnItsFace(tail); !fault.empty()) {
    return fault;
  }
  const char* const notAWord =
      ", so it is not taken for a word cut short; the file is left as it is";
  if (tail.control) {
    return quoted + " has no line end and holds control bytes" + notAWord;
  }
  return "";
}

std::string lineNumber(std::size_t number) { return "line " + std::to_string(number) + ": "; }

// The journal's complete lines for the battle that checks them, one at a time: a line is
// handed out only once the battle took the one before, whole. Bytes are read from the file in
// blocks; a line longer than a block is read twice, once to find its end and judge its face,
// once to hand it out.
class LineFeed : public std::streambuf {
 public:
  LineFeed(JournalFile& file, JournalCheck& check)
      : file_(file),
        check_(check),
        block_(std::make_unique_for_overwrite<char[]>(console::blockSize)) {}

  // The battle took `word`: it must be the line handed out last, whole.
  void taken(std::string_view word) {
    if (stopped_ || ++taken_ != check_.lines) {
      return;
    }
    if (!line_.is(word)) {
      refuse(lineNumber(taken_) + notTakenThere(word, line_.first, line_.beginsWith(word)));
    }
  }

  // The battle is over without asking for more: when it `concluded`, nothing may follow.
  void finish(bool concluded) {
    if (stopped_ || !concluded) {
      return;
    }
    if (taken_ < check_.lines || reach(check_.linesEnd)) {
      refuse(lineNumber(taken_ + 1) + "comes after the battle concluded");
    }
  }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) {
      return traits_type::to_int_type(*gptr());
    }
    if (stopped_) {
      return traits_type::eof();
    }
    if (handedOut_ == check_.linesEnd) {
      // The battle wants more than the last line: it must have taken it.
      if (taken_ < check_.lines) {
        refuse(lineNumber(check_.lines) + notTakenThere({}, line_.first, false));
        return traits_type::eof();
      }
      if (!nextLine()) {
        return traits_type::eof();
      }
    }
    if (!reach(handedOut_)) {
      // The file is shorter than when the line was found.
      stopped_ = true;
      file_.cutShortWhileRead();
      return traits_type::eof();
    }
    char* const at = block_.get() + static_cast<std::size_t>(handedOut_ - blockStart_);
    const std::uint64_t end = std::min(blockStart_ + blockHeld_, check_.linesEnd);
    setg(at, at, at + static_cast<std::size_t>(end - handedOut_));
    handedOut_ = end;
    return traits_type::to_int_type(*gptr());
  }

 private:
  void refuse(std::string fault) {
    check_.fault = std::move(fault);
    stopped_ = true;
  }

  // Whether the block held has the byte at `offset`, read when it is not there yet; false at
  // the end of the file, or when the read failed (and stopped).
  bool reach(std::uint64_t offset) {
    if (offset >= blockStart_ && offset < blockStart_ + blockHeld_) {
      return true;
    }
    std::size_t got = 0;
    if (!file_.readAt(offset, block_.get(), console::blockSize, got)) {
      stopped_ = true;
      return false;
    }
    blockStart_ = offset;
    blockHeld_ = got;
    return got > 0;
  }

  // Whether the `size` bytes from `start` hold a control byte (a crash can leave zeros); false
  // too when a read failed (and stopped).
  bool holdsControlBytes(std::uint64_t start, std::uint64_t size) {
    static constexpr std::array<bool, 256> control = [] {
      std::array<bool, 256> table{};
      for (std::size_t byte = 0; byte < table.size(); ++byte) {
        table[byte] = byte < 0x20U || byte == 0x7FU;
      }
      return table;
    }();
    for (std::uint64_t at = start; at < start + size; at = blockStart_ + blockHeld_) {
      if (!reach(at)) {
        return false;
      }
      const auto skipped = static_cast<std::size_t>(at - blockStart_);
      const auto* byte = reinterpret_cast<const unsigned char*>(block_.get()) + skipped;
      const auto* const end =
          byte + std::min<std::uint64_t>(blockHeld_ - skipped, start + size - at);
      for (; byte < end; ++byte) {
        if (control[*byte]) {
          return true;
        }
      }
    }
    return false;
  }

  // Finds the line after the last one, judging it on its face: false, and stopped, when
  // there is none, when it is wrong, or at bytes that no line end follows.
  bool nextLine() {
    Line line;
    std::uint64_t at = check_.linesEnd;
    while (true) {
      if (!reach(at)) {
        if (!stopped_ && line.size > 0) {
          line.control = check_.lines > 0 && holdsControlBytes(check_.linesEnd, line.size);
          check_.tailSize = line.size;
          check_.tailStart = line.first;
          if (std::string fault = faultOfTail(line, check_.lines); !fault.empty() && !stopped_) {
            refuse(lineNumber(check_.lines + 1) + fault);
          }
        }
        stopped_ = true;
        return false;
      }
      const char* const from = block_.get() + static_cast<std::size_t>(at - blockStart_);
      const std::size_t held = static_cast<std::size_t>(blockStart_ + blockHeld_ - at);
      const auto* const lineEnd = static_cast<const char*>(std::memchr(from, '\n', held));
      const std::size_t size = lineEnd != nullptr ? static_cast<std::size_t>(lineEnd - from) : held;
      line.take({from, size});
      at += size;
      if (lineEnd != nullptr) {
        break;
      }
    }
    ++check_.lines;
    if (std::string fault = faultOnItsFace(line); !fault.empty()) {
      refuse(lineNumber(check_.lines) + fault);
      return false;
    }
    line_ = std::move(line);
    check_.linesEnd = at + 1;
    return true;
  }

  JournalFile& file_;
  JournalCheck& check_;
  std::unique_ptr<char[]> block_;
  // Where in the file the block held starts, and how many bytes of it were read.
  std::uint64_t blockStart_ = 0;
  std::size_t blockHeld_ = 0;
  // The line handed out last (check_.lines of them so far, up to check_.linesEnd).
  Line line_;
  std::uint64_t handedOut_ = 0;
  // How many words the battle took.
  std::size_t taken_ = 0;
  // Nothing more is read: the check found its answer, or a read failed.
  bool stopped_ = false;
};

// Takes everything written and keeps nothing.
class Discard : public std::streambuf {
 protected:
  int_type overflow(int_type byte) override { return traits_type::not_eof(byte); }
  std::streamsize xsputn(const char* /*text*/, std::streamsize count) override { return count; }
};

}  // namespace

std::string notTakenThere(std::string_view word, std::string_view line, bool beginsWithWord) {
  // Both quotes would be cut alike: say where the line goes on past the word instead.
  if (beginsWithWord && word.size() >= console::quotedBytes) {
    const std::string_view rest = line.substr(std::min(word.size(), line.size()));
    return "the battle takes only the first " + std::to_string(word.size()) + " bytes of " +
           console::quoteWord(line) + " there, not the rest from byte " +
           std::to_string(word.size() + 1) +
           (rest.empty() ? std::string() : ": " + console::quoteWord(rest));
  }
  return beginsWithWord ? "the battle takes only " + console::quoteWord(word) + " of " +
                              console::quoteWord(line) + " there"
                        : "the battle does not take " + console::quoteWord(line) + " there";
}

JournalCheck checkJournal(JournalFile& file) {
  JournalCheck check;
  LineFeed feed(file, check);
  std::istream in(&feed);
  Discard discard;
  std::ostream out(&discard);
  combat::Dialogue dialogue(in, out, out, console::Flushing::beforeWaiting);
  // A line the battle refuses is this check's to report, as a line that does not fit.
  dialogue.setStopAtRefusedCommand(false);
  // Every word the battle takes is checked against the journal's line it came from.
  class Checker final : public combat::Observer {
   public:
    explicit Checker(LineFeed& feed) : feed_(feed) {}
    void taken(std::string_view word) override { feed_.taken(word); }

   private:
    LineFeed& feed_;
  } checker(feed);
  dialogue.observe(checker);
  const combat::Ending ending = combat::playBattle(dialogue);
  if (ending == combat::Ending::outOfMemory) {
    check.outOfMemory = true;
    return check;
  }
  feed.finish(ending == combat::Ending::concluded);
  return check;
}

}  // namespace atb::journal
