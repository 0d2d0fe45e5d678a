#pragma once

#include <string>
#include <string_view>

#include "console/descriptor.hpp"

namespace atb::session {

// The file a battle's words are journaled to, one a line, locked for as long as it is open.
// Words are appended in memory and made durable by sync(): written, then fdatasync'd.
//
// Nothing here judges what the file holds: the caller checks the words by replaying them
// before anything is written, and only then may cutTornTail() change the file.
class JournalFile {
 public:
  explicit JournalFile(std::string path);
  ~JournalFile();
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;

  // Opens the file for reading and appending (creating it, and syncing its folder so that the
  // new name survives a power cut), refuses a file that is not a regular one or is one of the
  // standard streams, locks it, and reads what it holds.
  //
  // Every call that can fail returns false and says why in problem().
  [[nodiscard]] bool open();

  // The file's complete lines, each with its line end, followed by every word appended since.
  [[nodiscard]] const std::string& words() const { return words_; }
  // Bytes after the file's last line end: a line cut short by a crash mid-append, or a sign
  // that the file is no journal. Still in the file until cutTornTail().
  [[nodiscard]] const std::string& tornTail() const { return tornTail_; }
  // Cuts the torn tail off the file, durably.
  [[nodiscard]] bool cutTornTail();

  void append(std::string_view word);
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
  // Cuts the file to `size` bytes and waits until that is on disk; the errno, or 0.
  [[nodiscard]] int cutTo(std::size_t size) const;
  bool writeUnwritten();
  // The journal was removed or renamed: a new file at its path, holding every word.
  bool writeAnew();

  std::string path_;
  int descriptor_ = -1;
  console::FileIdentity identity_;
  std::string words_;
  // The bytes at the end of words_ not yet written to the file.
  std::size_t unwritten_ = 0;
  std::string tornTail_;
  std::string problem_;
  std::string notice_;
};

}  // namespace atb::session
