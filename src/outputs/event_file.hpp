#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "console/growable_buffer.hpp"
#include "console/held_file.hpp"

namespace atb::outputs {

// Opens the events file named by `file`'s path to add to it: a regular file, or a FIFO (then
// `nonBlocking`, written without waiting for its reader). Empty when it is open, otherwise the
// diagnostic.
[[nodiscard]] std::string openEventFile(console::HeldFile& file, bool& nonBlocking);

// The events file as the tracker holds it and delivers to it, whatever the lines say. A regular
// file is locked for the run, never written into when it holds something else, begun on a line
// of its own after a torn last line, and let go once it is removed or renamed. Lines pending
// (made by the caller in pending()) are written when the program is about to wait or stops, or
// once much is pending. A FIFO's reader is never waited on but at the end: what it has not taken
// is kept up to a bound, and events beyond it are dropped, said once. A failure is said once
// through the diagnose given, and nothing more is written.
class EventFile {
 public:
  // Where a failure mid-battle is said.
  using Diagnose = std::function<void(std::string_view message)>;

  // `file` open as openEventFile left it.
  EventFile(console::HeldFile file, bool nonBlocking, Diagnose diagnose);
  EventFile(const EventFile&) = delete;
  EventFile& operator=(const EventFile&) = delete;
  // Writes what is pending when the run was cut short before it stopped.
  ~EventFile();

  // Locks a regular file and checks that it holds only events; in one whose last line was left
  // unfinished (by a limit on its size, a full disk, a crash), begins a line of its own. Empty
  // when it may be written, otherwise the diagnostic.
  [[nodiscard]] std::string take();
  // Writes the first line made at once, so that a file that takes nothing is refused before the
  // battle (a reader that has not made room yet takes it later). Empty, or the diagnostic.
  [[nodiscard]] std::string sendFirst();

  // The bytes not written yet, where lines are made.
  [[nodiscard]] console::GrowableBuffer& pending() { return pending_; }
  // Nothing more is written: the file failed, or was given up.
  [[nodiscard]] bool failed() const { return failed_; }
  // Says `why`, lets what is pending go, and writes nothing more.
  void giveUp(std::string_view why);

  // An event's line begins at the end of pending().
  void lineBegins() {
    lineStart_ = pending_.size();
    lineBegun_ = false;
  }
  // Part of the line being made was added: once much is pending it is written or, for a reader
  // that does not keep up, dropped. True when the line being made was dropped.
  [[nodiscard]] bool lineGrew() { return pending_.size() >= tryAt_ && pendingGrew(); }
  // The line being made was ended.
  void lineEnded() {
    if (pending_.size() >= tryAt_) [[unlikely]] {
      static_cast<void>(pendingGrew());
    }
  }

  // The program is about to wait: everything pending is written, or what the reader takes.
  void deliver();
  // The battle's last line comes next: it is never dropped for a reader that does not keep up.
  void lastLineComes();
  // Delivers what is pending at the end; a reader still taking it is given a moment. False when
  // the reader did not take it all then: it was said that events are dropped, and
  // deliverRest() gives it the rest of a line it has begun and the last line.
  [[nodiscard]] bool deliverLast();
  // Whether the reader has part of the line being made.
  [[nodiscard]] bool lineBegunByReader() const { return lineBegun_; }
  // Takes away the line being made, which the reader has no part of.
  void dropLine() { pending_.shrink(lineStart_); }
  // After deliverLast() came short: drops what lies between the rest of a line the reader has
  // begun and the last line, and gives it those a moment more.
  void deliverRest();

 private:
  // The diagnostic's beginning: `events "path": `.
  [[nodiscard]] std::string named() const;
  [[nodiscard]] bool holdsSomethingElse() const;
  [[nodiscard]] bool unfinishedLine() const;
  [[nodiscard]] int write();
  void cannotWrite(int error);
  void deliverAll();
  [[nodiscard]] bool pendingGrew();
  void sendSome(int wait);
  void readerTook(std::size_t written);
  void dropped();
  [[nodiscard]] bool removed();

  console::HeldFile file_;
  bool regular_ = false;
  // A FIFO or a socket, written without waiting for its reader.
  bool nonBlocking_ = false;
  console::GrowableBuffer pending_;
  // Where the line being made begins in pending_, and whether the reader has part of it.
  std::size_t lineStart_ = 0;
  bool lineBegun_ = false;
  // The reader has part of a line, whose rest is first in pending_.
  bool midLine_ = false;
  // The size of pending_ at which the next line made writes or drops what is pending.
  std::size_t tryAt_;
  // Lines are dropped, for a reader that does not keep up; how much since it was last tried.
  bool dropping_ = false;
  std::size_t droppedSinceTry_ = 0;
  bool droppedSaid_ = false;
  bool failed_ = false;
  Diagnose diagnose_;
};

}  // namespace atb::outputs
