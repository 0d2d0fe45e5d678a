/*
 * Keeps a journal as two matching copies, the words in memory and the file on disk, with
 * unwritten_ counting the bytes at the end of memory that the file lacks. After open() and load(),
 * words are appended in memory and sync() brings the file up to date. Before it is changed,
 * heldAsLeft() compares the file with memory. A torn tail has to be cut before new words are
 * synced, since they are written at the file's end.
 */
#include "journal/journal_file.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "console/descriptor.hpp"
#include "console/escape.hpp"
#include "console/held_file.hpp"

namespace atb::journal {

JournalFile::JournalFile(std::string path) : file_(std::move(path)) {}

// Keeps the first problem, as later ones may merely follow from it. Returns false so that callers
// can fail in one statement; an error of 0 adds no system message.
bool JournalFile::failWith(std::string_view what, int error) {
  if (problem_.empty()) {
    problem_ = "journal " + console::quoteWord(file_.path()) + ": " + std::string(what);
    if (error != 0) {
      problem_ += std::string(": ") + std::strerror(error);
    }
  }
  return false;
}

std::string JournalFile::takeNotice() { return std::exchange(notice_, std::string()); }

bool JournalFile::open() {
  bool created = false;
  if (const int error = file_.openForAppending(created); error != 0) {
    return failWith("cannot open", error);
  }
  if (const int error = file_.identify(); error != 0) {
    return failWith("cannot read", error);
  }
  if (!file_.identity().regular) {
    return failWith(console::isTerminal(file_.descriptor()) ? "is a terminal, not a file"
                                                            : "is not a regular file",
                    0);
  }
  // The dialogue's own streams: journaling into them would mix the record with what it records.
  if (const std::string_view stream = file_.standardStream(); !stream.empty()) {
    return failWith("is " + std::string(stream), 0);
  }
  if (const int error = file_.lock(); error != 0) {
    return failWith(console::whyNotLocked(error, ""), 0);
  }
  // A new file's name lives in its folder, so syncing the file alone could still lose it in a
  // power cut.
  if (created) {
    if (const int error = console::syncFolderOf(file_.path()); error != 0) {
      return failWith("cannot sync its folder", error);
    }
  }
  return true;
}

bool JournalFile::readAt(std::uint64_t offset, char* bytes, std::size_t size, std::size_t& got) {
  const int error = console::readAt(file_.descriptor(), offset, bytes, size, got);
  return error == 0 || failWith("cannot read", error);
}

bool JournalFile::cutShortWhileRead() {
  return failWith("was cut short by another program while it was read; left it untouched", 0);
}

// Reads in a loop because one read may return less than asked. On failure the words are emptied,
// so a half-read journal is never taken for a whole one.
bool JournalFile::load(std::uint64_t linesEnd, std::uint64_t tailSize, std::string tailStart) {
  const auto size = static_cast<std::size_t>(linesEnd);
  char* const words = words_.resizeForOverwrite(size);
  for (std::size_t at = 0; at < size;) {
    // One read asks for no more than every system gives at once.
    const std::size_t piece = std::min<std::size_t>(size - at, std::size_t{1} << 30U);
    std::size_t got = 0;
    if (!readAt(at, words + at, piece, got)) {
      words_.shrink(0);
      return false;
    }
    if (got == 0) {
      words_.shrink(0);
      return cutShortWhileRead();
    }
    at += got;
  }
  unwritten_ = 0;
  tornTailSize_ = tailSize;
  tornTail_ = std::move(tailStart);
  return true;
}

// Compares sizes first, then only the last written line, so the cost does not grow with the
// journal. Words not yet written are left out, and a torn tail still in the file counts towards
// its size.
bool JournalFile::heldAsLeft() {
  const std::size_t written = words_.size() - unwritten_;
  const std::uint64_t left = written + tornTailSize_;
  std::uint64_t size = 0;
  if (const int error = console::sizeOf(file_.descriptor(), size); error != 0) {
    return failWith("cannot read", error);
  }
  const std::string changed = "was changed by another program while the battle ran: ";
  if (size != left) {
    return failWith(changed + "it holds " + std::to_string(size) +
                        " bytes where the tracker left " + std::to_string(left) +
                        "; left it untouched",
                    0);
  }
  if (written == 0) {
    return true;
  }
  // The last line written, read back: what :undo cuts, and what the next word follows.
  const std::string_view words = words_.view();
  // The search starts before the last line's own line end: for "ab\ncd\n", written is 6, the
  // search from 4 finds 2, and the last line starts at 3.
  const std::size_t before = written < 2 ? std::string::npos : words.rfind('\n', written - 2);
  const std::size_t lastLine = before == std::string::npos ? 0 : before + 1;
  std::array<char, 512> block{};
  for (std::size_t at = lastLine; at < written;) {
    std::size_t got = 0;
    if (!readAt(at, block.data(), std::min(block.size(), written - at), got)) {
      return false;
    }
    // Nothing read means that the file shrank after its size was checked.
    if (got == 0 || std::string_view(block.data(), got) != words.substr(at, got)) {
      const std::string_view line = words.substr(lastLine, written - 1 - lastLine);
      return failWith(changed + "its last line is no longer " + console::quoteWord(line) +
                          "; left it untouched",
                      0);
    }
    at += got;
  }
  return true;
}

bool JournalFile::cutTornTail() {
  if (tornTailSize_ == 0) {
    return true;
  }
  if (!heldAsLeft()) {
    return false;
  }
  const std::size_t kept = words_.size() - unwritten_;
  if (const int error = cutTo(kept); error != 0) {
    return failWith("cannot cut off its unfinished last line", error);
  }
  // Forgotten only once the cut is on disk, as heldAsLeft() adds the tail to the size it expects.
  tornTail_.clear();
  tornTailSize_ = 0;
  return true;
}

// The new length is synced too; until then a crash could bring the cut bytes back.
int JournalFile::cutTo(std::size_t size) const {
  const int error = console::truncateTo(file_.descriptor(), size);
  return error != 0 ? error : console::syncData(file_.descriptor());
}

// The unwritten bytes are the last ones of words_. The count is reset only after all are written;
// syncing them is left to the caller.
bool JournalFile::writeUnwritten() {
  const int error = console::writeAll(
      file_.descriptor(), words_.view().data() + (words_.size() - unwritten_), unwritten_);
  if (error != 0) {
    return failWith("cannot write", error);
  }
  unwritten_ = 0;
  return true;
}

bool JournalFile::writeAnew() {
  // Whatever the old file missed goes to it first: if it was renamed, it stays whole there.
  if (!writeUnwritten()) {
    return false;
  }
  // Made only where nothing is: a file put at the path by another program is never written into.
  if (const int error = file_.createExclusively(); error != 0) {
    return failWith(error == EEXIST ? std::string(console::heldWords::tookItsPlace) +
                                          " while the battle ran; left it untouched"
                                    : "was removed while the battle ran, and cannot be made anew",
                    error == EEXIST ? 0 : error);
  }
  // Each step runs only if those before it succeeded, and the first error is the one reported.
  int error = file_.identify();
  error = error != 0 ? error : file_.lock();
  error = error != 0 ? error : console::syncFolderOf(file_.path());
  if (error != 0) {
    return failWith("was removed while the battle ran, and cannot be made anew", error);
  }
  // The new file is empty, so every word counts as unwritten again; sync() goes on to write them
  // all. The torn tail stayed with the old file.
  unwritten_ = words_.size();
  tornTail_.clear();
  tornTailSize_ = 0;
  notice_ = "journal " + console::quoteWord(file_.path()) + " " +
            std::string(console::heldWords::removedOrRenamed) + "; written anew with every word";
  return true;
}

bool JournalFile::sync() {
  // One failure is final: the file may then hold part of a write, and writing on could repeat or
  // mix words.
  if (!problem_.empty()) {
    return false;
  }
  // Checked on the file as it was left, at its path or renamed away from it.
  if (!heldAsLeft()) {
    return false;
  }
  // Comes after heldAsLeft(), because writeAnew() first completes the old file through the open
  // descriptor.
  if (file_.atPath() != console::HeldFile::AtPath::held && !writeAnew()) {
    return false;
  }
  if (unwritten_ == 0) {
    return true;
  }
  if (!writeUnwritten()) {
    return false;
  }
  const int error = console::syncData(file_.descriptor());
  return error == 0 || failWith("cannot write", error);
}

bool JournalFile::dropLast(std::string& dropped) {
  dropped.clear();
  // Syncing first makes file and memory equal byte for byte, so an offset in words_ is also the
  // place to cut the file.
  if (!sync() || words_.empty()) {
    return false;
  }
  const std::string_view words = words_.view();
  const std::size_t lastLine = words.rfind('\n', words.size() - 2);
  const std::size_t start = lastLine == std::string::npos ? 0 : lastLine + 1;
  if (const int error = cutTo(start); error != 0) {
    return failWith("cannot take back its last word", error);
  }
  // Copied before the shrink, since the view points into words_. Memory is shortened only after
  // the file was. With "ab\ncd\n", start is 3, dropped becomes "cd" without its line end, and
  // "ab\n" remains.
  dropped = words.substr(start, words.size() - start - 1);
  words_.shrink(start);
  return true;
}

}  // namespace atb::journal
