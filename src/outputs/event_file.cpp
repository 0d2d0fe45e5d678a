#include "outputs/event_file.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "console/descriptor.hpp"
#include "console/escape.hpp"
#include "outputs/json_lines.hpp"

namespace atb::outputs {

namespace {

// Pending lines are written once they pass this, whether or not the program waits yet.
constexpr std::size_t deliverAt = std::size_t{64} << 10;
// Room for a line beyond that, made ahead.
constexpr std::size_t lineRoom = 1024;
// A reader of a FIFO or a socket is never waited for: what it has not taken yet is kept, up to
// this much, and events made beyond it are dropped until it has taken half of that.
constexpr std::size_t keptAtMost = std::size_t{1} << 20;
// How long the tracker waits at its end for a reader that still takes what is pending.
constexpr int lastWaitMilliseconds = 2000;

std::string namedFile(const std::string& path) {
  return "events " + console::quoteWord(path) + ": ";
}

}  // namespace

std::string openEventFile(console::HeldFile& file, bool& nonBlocking) {
  const int error = file.openToAdd(nonBlocking);
  if (error == 0) {
    return {};
  }
  // Opened without waiting, a FIFO that nothing reads says so; a battle never waits for it.
  const std::optional<console::FileIdentity> found = console::identityAt(file.path());
  const bool fifo = found && !found->regular && !found->directory && !found->special;
  const std::string named = namedFile(file.path());
  return error == ENXIO && fifo ? named + "no program reads this FIFO; start its reader first"
                                : named + "cannot open: " + std::strerror(error);
}

EventFile::EventFile(console::HeldFile file, bool nonBlocking, Diagnose diagnose)
    : file_(std::move(file)),
      nonBlocking_(nonBlocking),
      tryAt_(deliverAt),
      diagnose_(std::move(diagnose)) {
  regular_ = file_.identify() == 0 && file_.identity().regular;
  pending_.reserve(deliverAt + lineRoom);
}

EventFile::~EventFile() {
  if (!failed_ && !pending_.empty()) {
    std::size_t written = 0;
    static_cast<void>(nonBlocking_ ? console::writeSome(file_.descriptor(), pending_.data(),
                                                        pending_.size(), written, 0)
                                   : write());
  }
}

std::string EventFile::take() {
  // A regular file is locked for the run, as a journal is, so that no other tracker writes into
  // it or takes it for its journal or its page.
  if (regular_) {
    if (const int error = file_.lock(); error != 0) {
      return named() + console::whyNotLocked(error, console::heldWords::ofItsOwn);
    }
  }
  if (holdsSomethingElse()) {
    return named() + "holds something else than events; give it a file of its own";
  }
  if (regular_ && unfinishedLine()) {
    pending_.append('\n');
  }
  return {};
}

std::string EventFile::sendFirst() {
  int error = 0;
  if (nonBlocking_) {
    std::size_t written = 0;
    error = console::writeSome(file_.descriptor(), pending_.data(), pending_.size(), written, 0);
    readerTook(written);
  } else {
    error = write();
    pending_.clear();
  }
  return error == 0 ? std::string() : named() + "cannot write: " + std::strerror(error);
}

void EventFile::giveUp(std::string_view why) {
  pending_.release();
  failed_ = true;
  std::string message = named();
  message += why;
  message += "; no more events are written";
  if (diagnose_) {
    diagnose_(message);
  }
}

void EventFile::deliver() {
  if (nonBlocking_) {
    sendSome(0);
  } else if (!removed()) {
    deliverAll();
  }
}

void EventFile::lastLineComes() {
  if (nonBlocking_) {
    dropping_ = false;
    tryAt_ = std::numeric_limits<std::size_t>::max();
  }
}

bool EventFile::deliverLast() {
  if (!nonBlocking_) {
    if (!removed()) {
      deliverAll();
    }
    return true;
  }
  sendSome(lastWaitMilliseconds);
  if (failed_ || pending_.empty()) {
    return true;
  }
  dropped();
  return false;
}

void EventFile::deliverRest() {
  const std::string_view pending = pending_.view();
  const std::size_t kept = midLine_ ? std::min(pending.find('\n') + 1, lineStart_) : 0;
  if (lineStart_ > kept) {
    pending_.erase(kept, lineStart_ - kept);
    lineStart_ = kept;
  }
  sendSome(lastWaitMilliseconds);
  pending_.clear();
}

std::string EventFile::named() const { return namedFile(file_.path()); }

// A file that holds anything but events (an old journal, notes): never written into.
bool EventFile::holdsSomethingElse() const {
  std::uint64_t size = 0;
  std::array<char, jsonLineStart.size()> first{};
  std::size_t got = 0;
  if (!regular_ || console::sizeOf(file_.descriptor(), size) != 0 || size == 0) {
    return false;
  }
  return console::readAt(file_.descriptor(), 0, first.data(), first.size(), got) != 0 ||
         std::string_view(first.data(), got) != jsonLineStart.substr(0, got);
}

// Whether the file's last byte ends no line.
bool EventFile::unfinishedLine() const {
  std::uint64_t size = 0;
  char last = '\n';
  std::size_t got = 0;
  return console::sizeOf(file_.descriptor(), size) == 0 && size > 0 &&
         console::readAt(file_.descriptor(), size - 1, &last, 1, got) == 0 && got == 1 &&
         last != '\n';
}

// A regular file raises no signal, and needs no guard against one.
int EventFile::write() {
  return regular_ ? console::writeAll(file_.descriptor(), pending_.data(), pending_.size())
                  : console::writeAllToPipe(file_.descriptor(), pending_.data(), pending_.size());
}

void EventFile::cannotWrite(int error) {
  giveUp(std::string("cannot write: ") + std::strerror(error));
}

// Writes every pending byte, to a file or a device that takes them as it waits.
void EventFile::deliverAll() {
  if (failed_ || pending_.empty()) {
    return;
  }
  const int error = write();
  pending_.clear();
  if (error != 0) {
    cannotWrite(error);
  }
}

// Pending lines passed tryAt_ as a line was made: written or, past keptAtMost for a reader that
// does not keep up, dropped. True when the line being made was dropped.
bool EventFile::pendingGrew() {
  if (!nonBlocking_) {
    deliverAll();
    return false;
  }
  if (dropping_) {
    // Each 64 KiB dropped, the reader is tried again.
    droppedSinceTry_ += pending_.size() - lineStart_;
    pending_.shrink(lineStart_);
    if (droppedSinceTry_ >= deliverAt) {
      droppedSinceTry_ = 0;
      sendSome(0);
    }
    return true;
  }
  sendSome(0);
  // A line the reader has part of is finished whatever it costs: it is one event.
  if (failed_ || pending_.size() <= keptAtMost || lineBegun_) {
    return false;
  }
  dropped();
  dropping_ = true;
  tryAt_ = 0;
  pending_.shrink(lineStart_);
  return true;
}

// Writes what the reader of a FIFO or a socket takes, waiting `wait` ms at most; the rest stays
// pending.
void EventFile::sendSome(int wait) {
  if (failed_) {
    return;
  }
  std::size_t written = 0;
  if (!pending_.empty()) {
    const int error =
        console::writeSome(file_.descriptor(), pending_.data(), pending_.size(), written, wait);
    if (error != 0) {
      cannotWrite(error);
      return;
    }
  }
  readerTook(written);
  if (dropping_ && pending_.size() <= keptAtMost / 2) {
    dropping_ = false;
  }
  tryAt_ = dropping_ ? 0 : pending_.size() + deliverAt;
}

// The reader took the first `written` bytes pending.
void EventFile::readerTook(std::size_t written) {
  if (written == 0) {
    return;
  }
  if (written > lineStart_) {
    lineBegun_ = true;
  }
  midLine_ = pending_.data()[written - 1] != '\n';
  lineStart_ -= std::min(lineStart_, written);
  pending_.consume(written);
}

// Said once: events are dropped for a reader that does not keep up.
void EventFile::dropped() {
  if (!droppedSaid_) {
    droppedSaid_ = true;
    if (diagnose_) {
      diagnose_(named() +
                "its reader does not keep up, so events are dropped (a gap in seq shows "
                "where); to keep them all, name a file and follow it with tail -f");
    }
  }
}

// Whether a regular file was removed or renamed away from its path since it was opened: said
// once, and nothing more is written, as nobody would find it there.
bool EventFile::removed() {
  if (failed_ || !regular_) {
    return failed_;
  }
  if (file_.atPath() == console::HeldFile::AtPath::held) {
    return false;
  }
  giveUp(console::heldWords::removedOrRenamed);
  return true;
}

}  // namespace atb::outputs
