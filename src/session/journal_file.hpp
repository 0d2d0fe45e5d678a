#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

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
  // standard streams, locks it, and reads what it holds. Empty when all went well; otherwise a
  // message naming the file.
  [[nodiscard]] std::string open();

  // The file's complete lines, each with its line end, followed by every word appended since.
  [[nodiscard]] const std::string& words() const { return words_; }
  // Bytes after the file's last line end: a line cut short by a crash mid-append, or a sign
  // that the file is no journal. Still in the file until cutTornTail().
  [[nodiscard]] const std::string& tornTail() const { return tornTail_; }
  // Cuts the torn tail off the file, durably. False (see problem()) on failure.
  [[nodiscard]] bool cutTornTail();

  void append(std::string_view word);
  // Writes what was appended and waits until it is on disk. False (see problem()) on failure.
  // A journal removed or renamed meanwhile is written anew at its path, whole, and notice()
  // says so; a path taken by another file meanwhile is left alone and sync fails.
  [[nodiscard]] bool sync();
  // Takes the last word off the file, durably, into `dropped`. False with `dropped` empty when
  // there is none; false with problem() set on failure. Cutting a file short is one step, so a
  // crash leaves the old journal or the new one.
  [[nodiscard]] bool dropLast(std::string& dropped);

  // What went wrong, naming the file; empty while nothing has.
  [[nodiscard]] const std::string& problem() const { return problem_; }
  // Something the user should know that did not stop the journal; taken by this call.
  [[nodiscard]] std::string takeNotice();

 private:
  bool failWith(std::string_view what, int error);
  // Opens the path, creating the file only when nothing is there; -1 with errno on failure.
  int openAtPath(bool& created);
  // The journal's descriptor, never one of the standard streams' numbers, even when they are
  // closed: the dialogue would write into the journal otherwise.
  static int aboveStandardStreams(int descriptor);
  // Makes a newly created file's name durable.
  bool syncFolder();
  // Whether the path still names the file open as descriptor_.
  bool stillAtPath();
  // The journal was removed or renamed: a new file at its path, holding every word.
  bool writeAnew();
  bool writeAll(const char* text, std::size_t size);

  std::string path_;
  int descriptor_ = -1;
  struct stat identity_ {};
  std::string words_;
  // The bytes at the end of words_ not yet written to the file.
  std::size_t unwritten_ = 0;
  std::string tornTail_;
  std::string problem_;
  std::string notice_;
};

}  // namespace atb::session
