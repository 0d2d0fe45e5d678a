#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/growable_buffer.hpp"
#include "console/held_file.hpp"

namespace atb::journal {

// The file a battle's words are journaled to, one a line, locked for as long as it is open.
// Words are appended in memory and made durable by sync(): written, then fdatasync'd.
//
// Nothing here judges what the file holds: the caller reads it with readAt() and checks it
// before anything is written, and only then takes its words with load().
//
// Other programs do not heed the lock, so before every write or cut the file must still hold
// exactly what the tracker left in it: as many bytes, ending with the last line written. When
// it does not, nothing is touched and every later call fails.
class JournalFile {
 public:
  explicit JournalFile(std::string path);
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;

  // Opens the file for reading and appending (creating it, and syncing its folder so that the
  // new name survives a power cut), refuses a file that is not a regular one or is one of the
  // standard streams, and locks it. Nothing is read yet.
  //
  // Every call that can fail returns false and says why in problem().
  [[nodiscard]] bool open();
  // Reads up to `size` bytes from `offset`; `got` is 0 at the end of the file.
  [[nodiscard]] bool readAt(std::uint64_t offset, char* bytes, std::size_t size, std::size_t& got);
  // For a reader that found fewer bytes than were there before: the file changed under it.
  // Always false.
  bool cutShortWhileRead();
  // Takes the file's first `linesEnd` bytes, complete lines that were checked, as its words.
  // `tailSize` bytes follow them: a line cut short, whose first bytes are `tailStart`.
  [[nodiscard]] bool load(std::uint64_t linesEnd, std::uint64_t tailSize, std::string tailStart);

  // The file's complete lines, each with its line end, followed by every word appended since.
  // Appending may move them.
  [[nodiscard]] std::string_view words() const { return words_.view(); }
  // The first bytes (enough to quote them) of what follows the file's last line end: a line
  // cut short by a crash mid-append. Still in the file until cutTornTail().
  [[nodiscard]] const std::string& tornTail() const { return tornTail_; }
  // Cuts the torn tail off the file, durably.
  [[nodiscard]] bool cutTornTail();

  // Inline: every word the battle takes comes here.
  void append(std::string_view word) {
    words_.append(word, '\n');
    unwritten_ += word.size() + 1;
  }
  // Writes what was appended and waits until it is on disk.
  // A journal removed or renamed meanwhile is written anew at its path, whole, and notice()
  // says so; a path taken by another file meanwhile is left alone and sync fails.
  [[nodiscard]] bool sync();
  // Takes the last word off the file, durably, into `dropped`; false with `dropped` empty and no
  // problem() when there is none. Cutting a file short is one step, so a crash leaves the old
  // journal or the new one.
  [[nodiscard]] bool dropLast(std::string& dropped);

  // What went wrong, naming the file; empty while nothing has.
  [[nodiscard]] const std::string& problem() const { return problem_; }
  // Something the user should know that did not stop the journal; taken by this call.
  [[nodiscard]] std::string takeNotice();

 private:
  bool failWith(std::string_view what, int error);
  // Whether the file still holds what the tracker left in it; a problem when it does not.
  bool heldAsLeft();
  // Cuts the file to `size` bytes and waits until that is on disk; the errno, or 0.
  [[nodiscard]] int cutTo(std::size_t size) const;
  bool writeUnwritten();
  // The journal was removed or renamed: a new file at its path, holding every word.
  bool writeAnew();

  // The journal, locked; at its path unless it was removed or renamed since it was last written.
  console::HeldFile file_;
  // Every word of the file and every one appended since, grown as a battle of millions of words
  // needs.
  console::GrowableBuffer words_;
  // The bytes at the end of words_ not yet written to the file.
  std::size_t unwritten_ = 0;
  std::string tornTail_;
  std::uint64_t tornTailSize_ = 0;
  std::string problem_;
  std::string notice_;
};

}  // namespace atb::journal
