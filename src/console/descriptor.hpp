#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace atb::console {

// The system calls on file descriptors, each retried when a signal interrupts it, and each
// reporting failure the same way: the errno, 0 when all went well. descriptor_posix.cpp makes
// them on POSIX systems; descriptor_windows.cpp makes them on the handles behind descriptors
// 0 to 2 and behind the files it opens, and CMake builds the one that fits.

inline constexpr int standardInput = 0;
inline constexpr int standardOutput = 1;
inline constexpr int standardError = 2;

// Which file a descriptor or a path is: two with the same identity are the same file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  // Windows file IDs have 128 bits; always 0 on POSIX.
  std::uint64_t inodeHigh = 0;
  bool regular = false;
  bool directory = false;
  // A terminal, /dev/null and the like.
  bool special = false;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
[[nodiscard]] std::optional<FileIdentity> identityOf(int descriptor);
[[nodiscard]] std::optional<FileIdentity> identityAt(const std::string& path);
// Whether `path` names a symbolic link (or, on Windows, any reparse point), pointing anywhere or
// nowhere.
[[nodiscard]] bool isSymbolicLink(const std::string& path);
// A terminal, or a Windows console.
[[nodiscard]] bool isTerminal(int descriptor);
// How many characters a line of the terminal or console at `descriptor` holds now: ENOTTY
// (POSIX) or the Windows error's errno when it is neither; `columns` may be 0 when the terminal
// does not say.
[[nodiscard]] int terminalColumns(int descriptor, std::size_t& columns);

// Whether a read of `descriptor` now would return at once: a file always does; a pipe, a
// terminal or a socket does when it holds bytes or its writer has gone. Where that cannot be
// told, false: the program may wait.
[[nodiscard]] bool readsWithoutWaiting(int descriptor);
// Reads what one read(2) returns into `bytes`, waiting with poll while a non-blocking
// descriptor has nothing: `got` is 0 at the end. EINTR once a stop signal came
// (console/process): the one call not retried for it.
[[nodiscard]] int readSome(int descriptor, char* bytes, std::size_t size, std::size_t& got);
// Writes every byte, waiting with poll while a non-blocking descriptor is full.
[[nodiscard]] int writeAll(int descriptor, const char* text, std::size_t size);

// A file only ever added to at its end and never read, made when nothing is at the path (a
// symbolic link that points nowhere is ENOENT, as below). Opened for writing alone, so a FIFO
// waits here for its reader.
[[nodiscard]] int openToAdd(const std::string& path, int& descriptor);
// writeAll, for a pipe whose reader may have gone: that is EPIPE, never a signal that ends the
// program.
[[nodiscard]] int writeAllToPipe(int descriptor, const char* text, std::size_t size);

// A file to read and append to, never on descriptors 0 to 2 even when they are closed (what is
// written to the standard streams would land in it). `created` says whether it was made here,
// where nothing was; a symbolic link that points nowhere is ENOENT, never followed to create
// its target. Made in descriptor.cpp from the two calls below, on every system.
[[nodiscard]] int openForAppending(const std::string& path, int& descriptor, bool& created);
// The same, for a file that is already there: ENOENT when nothing is at the path.
[[nodiscard]] int openExisting(const std::string& path, int& descriptor);
// The same, for a file made here or not at all: EEXIST when something is at the path.
[[nodiscard]] int createExclusively(const std::string& path, int& descriptor);
// Reads up to `size` bytes of a file from `offset`, leaving its position alone: `got` is 0 at
// its end.
[[nodiscard]] int readAt(int descriptor, std::uint64_t offset, char* bytes, std::size_t size,
                         std::size_t& got);
// How many bytes a file holds.
[[nodiscard]] int sizeOf(int descriptor, std::uint64_t& size);
[[nodiscard]] int lockExclusively(int descriptor);
[[nodiscard]] int syncData(int descriptor);
[[nodiscard]] int truncateTo(int descriptor, std::size_t size);
// Makes the name of a newly created file durable.
[[nodiscard]] int syncFolderOf(const std::string& path);
void closeDescriptor(int descriptor);
// Puts `text` in the file at `path` as one change, so that a reader finds the old file or the
// new one whole, never a part: the text goes to a file made beside it, named after it, this
// process and a count, which is then renamed over it; that file is removed when a step fails.
// On Windows a reader holding the old file without sharing its deletion makes the rename fail
// (EACCES): the old file stays, and a later call may do it. Made in descriptor.cpp.
[[nodiscard]] int replaceWhole(const std::string& path, std::string_view text);
// Renames the file at `from` to `to`, over whatever file is there.
[[nodiscard]] int renameOver(const std::string& from, const std::string& to);
void removeFile(const std::string& path);
// This process's number, which no other running process has.
[[nodiscard]] std::uint64_t processId();

}  // namespace atb::console
