#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "console/descriptor.hpp"

namespace atb::console {

// What is said of a file the tracker holds, each in one wording, written after the file's name
// (`view "p.html": is in use by another atb-tracker; give it a file of its own`); what follows
// for the file is the caller's to add.
namespace heldWords {
// The lock is another tracker's.
inline constexpr std::string_view inUse = "is in use by another atb-tracker";
// An output's advice, after a file it cannot take.
inline constexpr std::string_view ofItsOwn = "; give it a file of its own";
// The file at the path is no longer the one held, and nothing or another is there.
inline constexpr std::string_view removedOrRenamed = "was removed or renamed while the battle ran";
// Another file is at the path where the one held was.
inline constexpr std::string_view tookItsPlace = "another file took its place";
// The file at the path was replaced each time between its opening and its locking.
inline constexpr std::string_view keptChanging = "kept changing while it was opened; try again";
}  // namespace heldWords

// Why a file cannot be locked, for lock()'s errno: another tracker's lock (with `advice` after
// it) or the system's reason.
[[nodiscard]] std::string whyNotLocked(int error, std::string_view advice);
// The standard stream that `file` is ("standard output"), or empty. A device is one only when
// the stream is a terminal: /dev/null as standard input takes nothing from a file written there.
[[nodiscard]] std::string_view standardStreamNamed(const FileIdentity& file);

// A file the tracker holds at a path for the run, through the calls of descriptor.hpp (so on
// POSIX and on Windows alike): opened, locked so that no other tracker takes it, known by its
// identity so that a file replaced or removed under it is noticed, and replaced whole. Closed
// when it is destroyed. Every call that can fail returns the errno, 0 when all went well.
class HeldFile {
 public:
  HeldFile() = default;
  explicit HeldFile(std::string path) : path_(std::move(path)) {}
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  HeldFile(HeldFile&& other) noexcept;
  HeldFile& operator=(HeldFile&& other) noexcept;
  ~HeldFile() { closeDescriptor(descriptor_); }

  [[nodiscard]] const std::string& path() const { return path_; }
  // -1 when nothing is open (on Windows, after a replace that failed: see replaceWith).
  [[nodiscard]] int descriptor() const { return descriptor_; }
  // Which file was last opened or put at the path, as identify() or replaceWith() read it.
  [[nodiscard]] const FileIdentity& identity() const { return identity_; }

  // The calls of those names in descriptor.hpp, on the path. A file held before is let go once
  // the new one is open.
  [[nodiscard]] int openForAppending(bool& created);
  [[nodiscard]] int openExisting();
  [[nodiscard]] int createExclusively();
  [[nodiscard]] int openToAdd(bool& nonBlocking);
  // Reads which file is open, for identity().
  [[nodiscard]] int identify();

  // Locks the file for as long as it is held, without waiting: EWOULDBLOCK when another
  // tracker holds it (whyNotLocked says so).
  [[nodiscard]] int lock() const;
  // The standard stream the file held is, or empty; refused so that nothing the tracker writes
  // there lands amid the dialogue, or is read as input.
  [[nodiscard]] std::string_view standardStream() const { return standardStreamNamed(identity_); }

  enum class AtPath {
    // The file held: still at its path.
    held,
    // Nothing: it was removed or renamed away.
    nothing,
    // Another file: the one held was replaced.
    another,
  };
  // What is at the path now, following a symbolic link there.
  [[nodiscard]] AtPath atPath() const;

  enum class Taking {
    taken,
    made,
    link,
    notRegular,
    cannotOpen,
    cannotMake,
    cannotLock,
    keptChanging,
  };
  // Takes the regular file at the path, or one made empty where nothing is (`made`), locked, and
  // named itself, never through a symbolic link (`link`). A file replaced between its opening and
  // its locking is opened again, a few times at most (`keptChanging`): the file locked is the one
  // at the path. `error` is the errno of cannotOpen, cannotMake and cannotLock. A file made here
  // and then locked by another tracker first is that tracker's now: it is left.
  [[nodiscard]] Taking take(int& error);

  // Replaces the file at the path with one holding `text` whole: written beside it, locked before
  // anything is in it, and renamed over it, so that a reader finds the old file or the new one,
  // never half of either, and the file at the path is locked throughout (on Windows, but for the
  // instant of the rename). The new file is held from then on. When it fails, nothing is left
  // beside the path and the old file stays; on Windows the old file is no longer open (renaming
  // over a file that is open is refused there): descriptor() is -1, identity() stays.
  [[nodiscard]] int replaceWith(std::string_view text);

  // Removes the file at the path when it is the one held (a file made for nothing).
  void removeIfHeld() const;
  // Lets the file go: closed, and its lock with it.
  void close();

 private:
  // Holds `descriptor`, opened at the path by `error`'s call, when that call went well.
  int hold(int error, int descriptor);

  std::string path_;
  int descriptor_ = -1;
  FileIdentity identity_;
};

}  // namespace atb::console
