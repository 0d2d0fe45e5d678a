/*
 * Keeps one file open at a path and tells whether that path still leads to it, by comparing file
 * identities rather than names. The open calls hand their result to hold, which swaps the
 * descriptor only on success. They leave identity_ alone, so identify must follow before atPath or
 * standardStream can be relied on; take and replaceWith set it themselves. Errors travel as errno
 * values, with 0 for success.
 */
#include "console/held_file.hpp"

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace atb::console {

std::string whyNotLocked(int error, std::string_view advice) {
  if (error == EWOULDBLOCK) {
    std::string why(heldWords::inUse);
    why += advice;
    return why;
  }
  return std::string("cannot lock: ") + std::strerror(error);
}

std::string_view standardStreamNamed(const FileIdentity& file) {
  constexpr std::pair<int, std::string_view> streams[] = {{standardInput, "standard input"},
                                                          {standardOutput, "standard output"},
                                                          {standardError, "standard error"}};
  for (const auto& [descriptor, name] : streams) {
    // A closed stream has no identity and so matches nothing. When two streams are the same file,
    // the earlier in the list gives the name.
    if (identityOf(descriptor) == file && (!file.special || isTerminal(descriptor))) {
      return name;
    }
  }
  return {};
}

HeldFile::HeldFile(HeldFile&& other) noexcept
    : path_(std::move(other.path_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      identity_(other.identity_) {}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
  if (this != &other) {
    closeDescriptor(descriptor_);
    path_ = std::move(other.path_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    identity_ = other.identity_;
  }
  return *this;
}

// On failure the file held before stays open and locked as it was.
int HeldFile::hold(int error, int descriptor) {
  if (error == 0) {
    closeDescriptor(descriptor_);
    descriptor_ = descriptor;
  }
  return error;
}

int HeldFile::openForAppending(bool& created) {
  int descriptor = -1;
  const int error = console::openForAppending(path_, descriptor, created);
  return hold(error, descriptor);
}

int HeldFile::openExisting() {
  int descriptor = -1;
  const int error = console::openExisting(path_, descriptor);
  return hold(error, descriptor);
}

int HeldFile::createExclusively() {
  int descriptor = -1;
  const int error = console::createExclusively(path_, descriptor);
  return hold(error, descriptor);
}

int HeldFile::openToAdd(bool& nonBlocking) {
  int descriptor = -1;
  const int error = console::openToAdd(path_, descriptor, nonBlocking);
  return hold(error, descriptor);
}

int HeldFile::identify() {
  const std::optional<FileIdentity> identity = identityOf(descriptor_);
  if (!identity) {
    // An errno of 0 becomes EIO, since returning 0 here would read as success.
    return errno != 0 ? errno : EIO;
  }
  identity_ = *identity;
  return 0;
}

int HeldFile::lock() const { return lockExclusively(descriptor_); }

HeldFile::AtPath HeldFile::atPath() const {
  const std::optional<FileIdentity> found = identityAt(path_);
  return !found ? AtPath::nothing : *found == identity_ ? AtPath::held : AtPath::another;
}

HeldFile::Taking HeldFile::take(int& error) {
  error = 0;
  for (int tries = 0; tries < 3; ++tries) {
    // Lets go of the last try's file, or of one held before the call, so every failing return
    // leaves nothing open.
    close();
    // A link would be replaced, not the file it points to.
    if (isSymbolicLink(path_)) {
      return Taking::link;
    }
    const std::optional<FileIdentity> found = identityAt(path_);
    if (!found && errno != ENOENT) {
      error = errno;
      return Taking::cannotOpen;
    }
    if (found && !found->regular) {
      return Taking::notRegular;
    }
    // Nothing there: made at once, empty, so that there is a file to lock.
    const int failed = found ? openExisting() : createExclusively();
    // The path changed since identityAt looked: a file found was removed (ENOENT), or one appeared
    // where none was (EEXIST). The next try looks afresh.
    if (failed == (found ? ENOENT : EEXIST)) {
      continue;
    }
    if (failed != 0) {
      error = failed;
      return found ? Taking::cannotOpen : Taking::cannotMake;
    }
    if (const int locked = lock(); locked != 0) {
      close();
      error = locked;
      return Taking::cannotLock;
    }
    const std::optional<FileIdentity> opened = identityOf(descriptor_);
    // The lock belongs to the open file, not to the path, so the path is read again once locked.
    // If another file was renamed there meanwhile, the identities differ and the loop starts over.
    if (opened && !isSymbolicLink(path_) && identityAt(path_) == opened) {
      identity_ = *opened;
      return found ? Taking::taken : Taking::made;
    }
  }
  close();
  return Taking::keptChanging;
}

int HeldFile::replaceWith(std::string_view text) {
  int made = -1;
  std::string temporary;
  int error = createBeside(path_, made, temporary);
  if (error != 0) {
    return error;
  }
  error = writeAll(made, text.data(), text.size());
  // Read before the rename, so that a failure here still leaves the old file in place.
  const std::optional<FileIdentity> identity = error == 0 ? identityOf(made) : std::nullopt;
  if (error == 0 && !identity) {
    error = errno != 0 ? errno : EIO;
  }
  if (error == 0) {
    error = renameOverHeld(temporary, path_, descriptor_);
  }
  if (error != 0) {
    closeDescriptor(made);
    removeFile(temporary);
    return error;
  }
  descriptor_ = made;
  identity_ = *identity;
  return 0;
}

void HeldFile::removeIfHeld() const {
  if (atPath() == AtPath::held) {
    removeFile(path_);
  }
}

void HeldFile::close() {
  closeDescriptor(descriptor_);
  // Keeps the destructor from closing a number the system may have given to another file since.
  descriptor_ = -1;
}

}  // namespace atb::console
