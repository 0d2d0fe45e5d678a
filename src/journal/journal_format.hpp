#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "journal/journal_file.hpp"

namespace atb::journal {

// What reading a journal found.
struct JournalCheck {
  // What is wrong with the first line that is wrong, "line N: …"; empty when all hold up.
  std::string fault;
  // The battle ran out of memory on the journal's words, which is no fault of the journal's.
  bool outOfMemory = false;
  // The complete lines, and how many bytes they take with their line ends.
  std::size_t lines = 0;
  std::uint64_t linesEnd = 0;
  // What follows the last line end, taken for a word cut short by a crash: its size, and its
  // first bytes, enough to quote it.
  std::uint64_t tailSize = 0;
  std::string tailStart;
};

// Reads a journal a block at a time and feeds its lines, one at a time, to a battle of its own
// whose output is thrown away. Each line must be one word on its face (not blank, no white
// space, not :undo), or a change of the battle (a command and its words, blanks between
// them), and exactly what the battle takes there, and none may come after the battle
// concluded. Reading stops at the first line that is wrong, and of each line only its
// first bytes are kept, so a file that is no journal costs no more than reading up to its
// first wrong line.
//
// A line cut short at the end is taken for a crash in mid-append only when it could be the
// start of a line the tracker wrote: one or more lines come before it and it holds no control
// bytes (a crash can leave zeros), nor white space unless it is a change.
//
// A failed read stops the check; the file's problem() says why.
[[nodiscard]] JournalCheck checkJournal(JournalFile& file);

// Why the battle's `word` is not the line: it takes only the start of it, when the line
// `beginsWithWord`, or not it at all. `line` may be only the line's first bytes, enough to
// quote it.
[[nodiscard]] std::string notTakenThere(std::string_view word, std::string_view line,
                                        bool beginsWithWord);

}  // namespace atb::journal
