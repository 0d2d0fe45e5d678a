#include "session/journal_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "console/quote.hpp"

namespace atb::session {

JournalFile::JournalFile(std::string path) : path_(std::move(path)) {}

JournalFile::~JournalFile() {
  if (descriptor_ >= 0) {
    close(descriptor_);
  }
}

bool JournalFile::failWith(std::string_view what, int error) {
  if (problem_.empty()) {
    problem_ = "journal " + console::quoteWord(path_) + ": " + std::string(what);
    if (error != 0) {
      problem_ += std::string(": ") + std::strerror(error);
    }
  }
  return false;
}

std::string JournalFile::open() {
  descriptor_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0644);
  if (descriptor_ < 0) {
    failWith("cannot open", errno);
    return problem_;
  }
  struct stat file {};
  struct stat standard {};
  if (fstat(descriptor_, &file) != 0) {
    failWith("cannot read", errno);
    return problem_;
  }
  if (!S_ISREG(file.st_mode)) {
    failWith(isatty(descriptor_) != 0 ? "is a terminal, not a file" : "is not a regular file", 0);
    return problem_;
  }
  // The dialogue's own streams: journaling into them would mix the record with what it records.
  for (const auto& [descriptor, name] : {std::pair{STDIN_FILENO, "is standard input"},
                                         std::pair{STDOUT_FILENO, "is standard output"}}) {
    if (fstat(descriptor, &standard) == 0 && standard.st_dev == file.st_dev &&
        standard.st_ino == file.st_ino) {
      failWith(name, 0);
      return problem_;
    }
  }
  if (flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
    failWith(errno == EWOULDBLOCK ? "is in use by another atb-tracker" : "cannot lock",
             errno == EWOULDBLOCK ? 0 : errno);
    return problem_;
  }
  std::array<char, 1 << 16> block{};
  for (ssize_t got = 0; (got = pread(descriptor_, block.data(), block.size(),
                                     static_cast<off_t>(words_.size()))) != 0;) {
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      failWith("cannot read", errno);
      return problem_;
    }
    words_.append(block.data(), static_cast<std::size_t>(got));
  }
  if (!words_.empty() && words_.back() != '\n') {
    const std::size_t kept = words_.rfind('\n') + 1;  // 0 when there is no line end at all
    tornTail_ = words_.substr(kept);
    words_.resize(kept);
    if (ftruncate(descriptor_, static_cast<off_t>(kept)) != 0 || fdatasync(descriptor_) != 0) {
      failWith("cannot cut off its unfinished last line", errno);
      return problem_;
    }
  }
  return problem_;
}

void JournalFile::append(std::string_view word) {
  words_ += word;
  words_ += '\n';
  unwritten_ += word.size() + 1;
}

bool JournalFile::sync() {
  if (!problem_.empty()) {
    return false;
  }
  if (unwritten_ == 0) {
    return true;
  }
  const char* text = words_.data() + (words_.size() - unwritten_);
  while (unwritten_ > 0) {
    const ssize_t put = write(descriptor_, text, unwritten_);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      return failWith("cannot write", put < 0 ? errno : EIO);
    }
    text += put;
    unwritten_ -= static_cast<std::size_t>(put);
  }
  return fdatasync(descriptor_) == 0 || failWith("cannot write", errno);
}

bool JournalFile::dropLast(std::string& dropped) {
  dropped.clear();
  if (!sync() || words_.empty()) {
    return false;
  }
  const std::size_t lastLine = words_.rfind('\n', words_.size() - 2);
  const std::size_t start = lastLine == std::string::npos ? 0 : lastLine + 1;
  if (ftruncate(descriptor_, static_cast<off_t>(start)) != 0 || fdatasync(descriptor_) != 0) {
    return failWith("cannot take back its last word", errno);
  }
  dropped = words_.substr(start, words_.size() - start - 1);
  words_.resize(start);
  return true;
}

}  // namespace atb::session
