#pragma once

#include <string>
#include <string_view>

namespace atb::session {

// The file a battle's words are journaled to, one a line, locked for as long as it is open.
// Words are appended in memory and made durable by sync(): written, then fdatasync'd.
class JournalFile {
 public:
  explicit JournalFile(std::string path);
  ~JournalFile();
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;

  // Opens the file for reading and appending (creating it), locks it, and reads what it holds.
  // A last line without its line end, left by a crash mid-append, is cut off the file and kept
  // in tornTail(). Empty when all went well; otherwise a message naming the file.
  [[nodiscard]] std::string open();

  // Every word journaled so far, each followed by a line end, synced or not.
  [[nodiscard]] const std::string& words() const { return words_; }
  [[nodiscard]] const std::string& tornTail() const { return tornTail_; }

  void append(std::string_view word);
  // Writes what was appended and waits until it is on disk. False (see problem()) on failure.
  [[nodiscard]] bool sync();
  // Takes the last word off the file, durably, into `dropped`. False with `dropped` empty when
  // there is none; false with problem() set on failure. Cutting a file short is one step, so a
  // crash leaves the old journal or the new one.
  [[nodiscard]] bool dropLast(std::string& dropped);

  // What went wrong, naming the file; empty while nothing has.
  [[nodiscard]] const std::string& problem() const { return problem_; }

 private:
  bool failWith(std::string_view what, int error);

  std::string path_;
  int descriptor_ = -1;
  std::string words_;
  // The bytes at the end of words_ not yet written to the file.
  std::size_t unwritten_ = 0;
  std::string tornTail_;
  std::string problem_;
};

}  // namespace atb::session
