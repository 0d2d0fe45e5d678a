#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// A file only ever added to at its end, made when nothing is at the path (a symbolic link that
// points nowhere is ENOENT, as below). Nothing here waits: a FIFO that no program reads is ENXIO,
// and a FIFO is never opened for reading, which would make the tracker its own reader. A regular
// file is opened for reading too where its permissions allow, so that its last byte can be read.
// `nonBlocking` says whether a write may take less than it is given (a FIFO or a socket, on
// POSIX: see writeSome); on Windows nothing is, and a pipe is written as a file is.
[[nodiscard]] int openToAdd(const std::string& path, int& descriptor, bool& nonBlocking);
// writeAll, for a pipe whose reader may have gone: that is EPIPE, never a signal that ends the
// program.
[[nodiscard]] int writeAllToPipe(int descriptor, const char* text, std::size_t size);
// Writes what `descriptor` takes of `text`, as writeAllToPipe does but without waiting for a
// reader that does not read: `written` says how much it took. With `waitMilliseconds` above 0 it
// waits for room, that long at most in all, and no longer than half a second in which nothing
// was taken; a descriptor that has no room then is no error. The text goes in pieces of whole
// lines where its lines are short enough for a pipe to take each piece whole or not at all, so
// that a reader is left with half a line only of a line longer than that (PIPE_BUF: 4 KiB on
// Linux). On a blocking descriptor (every one on Windows) this is writeAllToPipe.
[[nodiscard]] int writeSome(int descriptor, const char* text, std::size_t size,
                            std::size_t& written, int waitMilliseconds);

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
// Locks the file for as long as the descriptor stays open, without waiting: EWOULDBLOCK when
// another descriptor (another tracker's) holds the lock.
[[nodiscard]] int lockExclusively(int descriptor);
[[nodiscard]] int syncData(int descriptor);
[[nodiscard]] int truncateTo(int descriptor, std::size_t size);
// Makes the name of a newly created file durable.
[[nodiscard]] int syncFolderOf(const std::string& path);
void closeDescriptor(int descriptor);
// A new file beside `path` (in the same folder), made here and locked (lockExclusively), for a
// text that is then renamed over `path`: `made` is its path. Its name is `temporaryName(path)`
// followed by six random letters and digits, short enough for any name `path` may have. Made in
// descriptor.cpp.
[[nodiscard]] int createBeside(const std::string& path, int& descriptor, std::string& made);
// What the name of every file createBeside makes for `path` begins with: a dot, the first bytes
// of the last part of `path` (at most 64, never half a character), and ".atb-".
[[nodiscard]] std::string temporaryName(const std::string& path);
// The names of the entries of the folder `path` is in (or would be in), without "." and "..":
// 0, or not 0 when the folder cannot be read whole.
[[nodiscard]] int namesBeside(const std::string& path, std::vector<std::string>& names);
// The last part of `path`: the name of its entry in its folder.
[[nodiscard]] std::string lastPartOf(const std::string& path);
// The path of the entry `name` in the folder `path` is in.
[[nodiscard]] std::string pathBeside(const std::string& path, std::string_view name);
// Whether two names, which may not name anything yet, name one file: the same file when either
// is there, or else the same name in the same folder. Made in descriptor.cpp.
[[nodiscard]] bool nameOneFile(const std::string& one, const std::string& other);
// Whether two names of entries of one folder name the same entry: the same bytes on POSIX,
// the same letters in either case on Windows.
[[nodiscard]] bool sameEntryName(std::string_view one, std::string_view other);
// Renames the file at `from` to `to`, over whatever file is there.
[[nodiscard]] int renameOver(const std::string& from, const std::string& to);
// renameOver, for a file at `to` that `held` has open (-1: none), and locked: on POSIX `held` is
// closed once the rename is done, so that the file at `to` is locked throughout; on Windows,
// where a file open anywhere cannot be replaced, it is closed first, and the lock is let go for
// that instant. `held` is -1 once it is closed.
[[nodiscard]] int renameOverHeld(const std::string& from, const std::string& to, int& held);
void removeFile(const std::string& path);
// This process's number, which no other running process has.
[[nodiscard]] std::uint64_t processId();

}  // namespace atb::console
