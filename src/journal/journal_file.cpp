#include "journal/journal_file.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "console/descriptor.hpp"
#include "console/escape.hpp"
#include "console/memory.hpp"

namespace atb::journal {

JournalFile::JournalFile(std::string path) : path_(std::move(path)) {}

JournalFile::~JournalFile() { console::closeDescriptor(descriptor_); }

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

bool JournalFile::open() {
  bool created = false;
  if (const int error = console::openForAppending(path_, descriptor_, created); error != 0) {
    return failWith("cannot open", error);
  }
  const std::optional<console::FileIdentity> identity = console::identityOf(descriptor_);
  if (!identity) {
    return failWith("cannot read", errno);
  }
  identity_ = *identity;
  if (!identity_.regular) {
    return failWith(
        console::isTerminal(descriptor_) ? "is a terminal, not a file" : "is not a regular file",
        0);
  }
  // The dialogue's own streams: journaling into them would mix the record with what it records.
  for (const auto& [descriptor, name] : {std::pair{console::standardInput, "is standard input"},
                                         std::pair{console::standardOutput, "is standard output"},
                                         std::pair{console::standardError, "is standard error"}}) {
    if (console::identityOf(descriptor) == identity_) {
      return failWith(name, 0);
    }
  }
  if (const int error = console::lockExclusively(descriptor_); error != 0) {
    return failWith(error == EWOULDBLOCK ? "is in use by another atb-tracker" : "cannot lock",
                    error == EWOULDBLOCK ? 0 : error);
  }
  if (created) {
    if (const int error = console::syncFolderOf(path_); error != 0) {
      return failWith("cannot sync its folder", error);
    }
  }
  return true;
}

bool JournalFile::readAt(std::uint64_t offset, char* bytes, std::size_t size, std::size_t& got) {
  const int error = console::readAt(descriptor_, offset, bytes, size, got);
  return error == 0 || failWith("cannot read", error);
}

bool JournalFile::cutShortWhileRead() {
  return failWith("was cut short by another program while it was read; left it untouched", 0);
}

void JournalFile::Bytes::reserve(std::size_t size) {
  if (size <= capacity_) {
    return;
  }
  const std::size_t capacity = std::max({size, capacity_ * 2, std::size_t{4096}});
  void* grown = std::realloc(data_, capacity);
  if (grown == nullptr) {
    throw std::bad_alloc();
  }
  data_ = static_cast<char*>(grown);
  capacity_ = capacity;
  // Only what was written is sure to have moved with the block.
  ready_ = size_;
}

void JournalFile::Bytes::makeReady(std::size_t size) {
  // So much at a time: few calls, and little memory taken ahead of the words.
  constexpr std::size_t ahead = std::size_t{1} << 20U;
  const std::size_t ready = std::min(capacity_, std::max(size, ready_ + ahead));
  if (ready > ready_) {
    console::prepareForWriting(data_ + ready_, ready - ready_);
  }
  ready_ = ready;
}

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

bool JournalFile::heldAsLeft() {
  const std::size_t written = words_.size() - unwritten_;
  const std::uint64_t left = written + tornTailSize_;
  std::uint64_t size = 0;
  if (const int error = console::sizeOf(descriptor_, size); error != 0) {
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
  const std::size_t before = written < 2 ? std::string::npos : words.rfind('\n', written - 2);
  const std::size_t lastLine = before == std::string::npos ? 0 : before + 1;
  std::array<char, 512> block{};
  for (std::size_t at = lastLine; at < written;) {
    std::size_t got = 0;
    if (!readAt(at, block.data(), std::min(block.size(), written - at), got)) {
      return false;
    }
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
  tornTail_.clear();
  tornTailSize_ = 0;
  return true;
}

int JournalFile::cutTo(std::size_t size) const {
  const int error = console::truncateTo(descriptor_, size);
  return error != 0 ? error : console::syncData(descriptor_);
}

bool JournalFile::writeUnwritten() {
  const int error = console::writeAll(
      descriptor_, words_.view().data() + (words_.size() - unwritten_), unwritten_);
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
  int made = -1;
  if (const int error = console::createExclusively(path_, made); error != 0) {
    return failWith(error == EEXIST
                        ? "another file took its place while the battle ran; left it untouched"
                        : "was removed while the battle ran, and cannot be made anew",
                    error == EEXIST ? 0 : error);
  }
  console::closeDescriptor(descriptor_);
  descriptor_ = made;
  const std::optional<console::FileIdentity> identity = console::identityOf(descriptor_);
  int error = identity ? console::lockExclusively(descriptor_) : errno;
  error = error != 0 ? error : console::syncFolderOf(path_);
  if (error != 0) {
    return failWith("was removed while the battle ran, and cannot be made anew", error);
  }
  identity_ = *identity;
  unwritten_ = words_.size();
  tornTail_.clear();
  tornTailSize_ = 0;
  notice_ = "journal " + console::quoteWord(path_) +
            " was removed or renamed while the battle ran; written anew with every word";
  return true;
}

bool JournalFile::sync() {
  if (!problem_.empty()) {
    return false;
  }
  // Checked on the file as it was left, at its path or renamed away from it.
  if (!heldAsLeft()) {
    return false;
  }
  if (console::identityAt(path_) != identity_ && !writeAnew()) {
    return false;
  }
  if (unwritten_ == 0) {
    return true;
  }
  if (!writeUnwritten()) {
    return false;
  }
  const int error = console::syncData(descriptor_);
  return error == 0 || failWith("cannot write", error);
}

bool JournalFile::dropLast(std::string& dropped) {
  dropped.clear();
  if (!sync() || words_.empty()) {
    return false;
  }
  const std::string_view words = words_.view();
  const std::size_t lastLine = words.rfind('\n', words.size() - 2);
  const std::size_t start = lastLine == std::string::npos ? 0 : lastLine + 1;
  if (const int error = cutTo(start); error != 0) {
    return failWith("cannot take back its last word", error);
  }
  dropped = words.substr(start, words.size() - start - 1);
  words_.shrink(start);
  return true;
}

}  // namespace atb::journal
