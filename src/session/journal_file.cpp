/*
 * Keeps a journal's lines in memory and a locked file in step with them. open() comes first: it
 * checks, locks and reads the file, parting the complete lines from a torn tail. append() touches
 * only memory and counts the bytes the file still lacks, which are the end of words_; sync()
 * writes them out. A torn tail must be cut before the first sync, since writes go to the file's
 * end and would join it. The first failure stays in problem_ and stops every later sync.
 */
#include "session/journal_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "console/quote.hpp"

namespace atb::session {

namespace {

// O_APPEND puts each write at the file's present end, also after it was cut shorter. O_NOCTTY
// keeps a terminal named by mistake from becoming the controlling one before open() refuses it.
constexpr int openFlags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY;

// Inode numbers are unique only within one device, so both must match.
bool sameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

}  // namespace

JournalFile::JournalFile(std::string path) : path_(std::move(path)) {}

// Closing the descriptor also lets go of the lock.
JournalFile::~JournalFile() {
  if (descriptor_ >= 0) {
    close(descriptor_);
  }
}

// Keeps the first problem, as later ones may only follow from it. An `error` of 0 adds no system
// message. Returns false so that callers can return it directly.
bool JournalFile::failWith(std::string_view what, int error) {
  if (problem_.empty()) {
    problem_ = "journal " + console::quoteWord(path_) + ": " + std::string(what);
    if (error != 0) {
      problem_ += std::string(": ") + std::strerror(error);
    }
  }
  return false;
}

std::string JournalFile::takeNotice() { return std::exchange(notice_, std::string()); }

// With a standard stream closed at the start, open() may hand out its number, and whatever is
// printed there would land in the journal. The errno of fcntl is kept across close() for the
// caller's message.
int JournalFile::aboveStandardStreams(int descriptor) {
  if (descriptor < 0 || descriptor > STDERR_FILENO) {
    return descriptor;
  }
  const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int error = errno;
  close(descriptor);
  errno = error;
  return moved;
}

int JournalFile::openAtPath(bool& created) {
  created = false;
  // Creating only where nothing is tells a new journal (whose folder must be synced) from one
  // that was there; a file appearing between the two tries is simply opened.
  for (int tries = 0; tries < 2; ++tries) {
    const int existing = ::open(path_.c_str(), openFlags);
    if (existing >= 0 || errno != ENOENT) {
      return aboveStandardStreams(existing);
    }
    const int made = ::open(path_.c_str(), openFlags | O_CREAT | O_EXCL, 0644);
    if (made >= 0 || errno != EEXIST) {
      created = made >= 0;
      return aboveStandardStreams(made);
    }
  }
  return -1;
}

// A new file's name is durable only once its folder is synced too. A bare name such as "a.txt" has
// no parent path, so the current folder is meant.
bool JournalFile::syncFolder() {
  std::filesystem::path folder = std::filesystem::path(path_).parent_path();
  if (folder.empty()) {
    folder = ".";
  }
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    return failWith("cannot sync its folder", errno);
  }
  const bool synced = fsync(descriptor) == 0;
  const int error = errno;
  close(descriptor);
  return synced || failWith("cannot sync its folder", error);
}

std::string JournalFile::open() {
  bool created = false;
  descriptor_ = openAtPath(created);
  if (descriptor_ < 0) {
    failWith("cannot open", errno);
    return problem_;
  }
  if (fstat(descriptor_, &identity_) != 0) {
    failWith("cannot read", errno);
    return problem_;
  }
  if (!S_ISREG(identity_.st_mode)) {
    failWith(isatty(descriptor_) != 0 ? "is a terminal, not a file" : "is not a regular file", 0);
    return problem_;
  }
  // The dialogue's own streams: journaling into them would mix the record with what it records.
  struct stat standard {};
  for (const auto& [descriptor, name] : {std::pair{STDIN_FILENO, "is standard input"},
                                         std::pair{STDOUT_FILENO, "is standard output"},
                                         std::pair{STDERR_FILENO, "is standard error"}}) {
    // Compared by identity, so a redirected stream is found under whatever name the journal has; a
    // closed stream fails fstat and is passed over.
    if (fstat(descriptor, &standard) == 0 && sameFile(standard, identity_)) {
      failWith(name, 0);
      return problem_;
    }
  }
  // Locked before reading, so that no other holder of the lock changes the file afterwards.
  // LOCK_NB makes a held lock fail at once instead of waiting.
  if (flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
    failWith(errno == EWOULDBLOCK ? "is in use by another atb-tracker" : "cannot lock",
             errno == EWOULDBLOCK ? 0 : errno);
    return problem_;
  }
  if (created && !syncFolder()) {
    return problem_;
  }
  std::array<char, 1 << 16> block{};
  std::string text;
  for (ssize_t got = 0; (got = pread(descriptor_, block.data(), block.size(),
                                     static_cast<off_t>(text.size()))) != 0;) {
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      failWith("cannot read", errno);
      return problem_;
    }
    text.append(block.data(), static_cast<std::size_t>(got));
  }
  // For "a\nbc" the line end is at 1, so `complete` is 2: words_ becomes "a\n" and tornTail_ "bc".
  const std::size_t complete = text.rfind('\n') + 1;  // 0 when there is no line end at all
  tornTail_ = text.substr(complete);
  text.resize(complete);
  words_ = std::move(text);
  return problem_;
}

bool JournalFile::cutTornTail() {
  if (tornTail_.empty()) {
    return true;
  }
  // Words appended since the read are not in the file yet, so they don't count towards the length
  // to keep.
  const auto kept = static_cast<off_t>(words_.size() - unwritten_);
  if (ftruncate(descriptor_, kept) != 0 || fdatasync(descriptor_) != 0) {
    return failWith("cannot cut off its unfinished last line", errno);
  }
  tornTail_.clear();
  return true;
}

void JournalFile::append(std::string_view word) {
  words_ += word;
  words_ += '\n';
  unwritten_ += word.size() + 1;
}

bool JournalFile::writeAll(const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t put = write(descriptor_, text, size);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    // A write that puts nothing sets no errno, and trying again could loop forever; it is reported
    // as EIO.
    if (put <= 0) {
      return failWith("cannot write", put < 0 ? errno : EIO);
    }
    text += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

// False when the path is gone or now leads to another file, though descriptor_ still reaches the
// old one.
bool JournalFile::stillAtPath() {
  struct stat atPath {};
  return stat(path_.c_str(), &atPath) == 0 && sameFile(atPath, identity_);
}

bool JournalFile::writeAnew() {
  // Whatever the old file missed goes to it first: if it was renamed, it stays whole there.
  if (!writeAll(words_.data() + (words_.size() - unwritten_), unwritten_)) {
    return false;
  }
  unwritten_ = 0;
  // O_EXCL fails if anything has the name by now, so another's file is never opened or appended
  // to.
  const int made = aboveStandardStreams(::open(path_.c_str(), openFlags | O_CREAT | O_EXCL, 0644));
  if (made < 0) {
    return failWith(errno == EEXIST
                        ? "another file took its place while the battle ran; left it untouched"
                        : "was removed while the battle ran, and cannot be made anew",
                    errno == EEXIST ? 0 : errno);
  }
  close(descriptor_);
  descriptor_ = made;
  // The new file needs its own identity and lock: later calls of stillAtPath() compare against it.
  if (fstat(descriptor_, &identity_) != 0 || flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
    return failWith("was removed while the battle ran, and cannot be made anew", errno);
  }
  // The new file is empty, so all of words_ is due. With 40 bytes, 5 of them unwritten, the old
  // file got those 5 and sync() then writes all 40 here.
  unwritten_ = words_.size();
  if (!syncFolder()) {
    return false;
  }
  notice_ = "journal " + console::quoteWord(path_) +
            " was removed or renamed while the battle ran; written anew with every word";
  return true;
}

bool JournalFile::sync() {
  if (!problem_.empty()) {
    return false;
  }
  // Checked even when nothing is unwritten, so a removed journal is made anew all the same.
  if (!stillAtPath() && !writeAnew()) {
    return false;
  }
  if (unwritten_ == 0) {
    return true;
  }
  if (!writeAll(words_.data() + (words_.size() - unwritten_), unwritten_)) {
    return false;
  }
  unwritten_ = 0;
  return fdatasync(descriptor_) == 0 || failWith("cannot write", errno);
}

bool JournalFile::dropLast(std::string& dropped) {
  dropped.clear();
  // After a sync the file and words_ match, so an offset in one holds for the other.
  if (!sync() || words_.empty()) {
    return false;
  }
  // The search skips the final line end. For "hit\nrun\n" it finds 3, so `start` is 4 and
  // `dropped` becomes "run"; with one word left it finds none and `start` is 0.
  const std::size_t lastLine = words_.rfind('\n', words_.size() - 2);
  const std::size_t start = lastLine == std::string::npos ? 0 : lastLine + 1;
  if (ftruncate(descriptor_, static_cast<off_t>(start)) != 0 || fdatasync(descriptor_) != 0) {
    return failWith("cannot take back its last word", errno);
  }
  dropped = words_.substr(start, words_.size() - start - 1);
  // Memory is shortened only after the cut is on disk, so a failed cut leaves words_ whole.
  words_.resize(start);
  return true;
}

}  // namespace atb::session
