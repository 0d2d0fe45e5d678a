// libFuzzer target: any bytes as standard input to a whole battle, run in-process. Output is
// discarded as it is written; the battle must end cleanly when the bytes do.
//
// With ATB_FUZZ_FAULTS set in the environment, the first four bytes are two positions instead:
// where reading fails and where writing fails (past the end: never). A battle whose output
// failed must end with status 1 and name the write error; one whose input failed and that did
// not conclude must name the read error.
//
// With ATB_FUZZ_JOURNAL set instead, the first two bytes say how many of the rest are a journal
// left by an earlier session, after a three-byte header; the others are standard input to a
// session on that journal. A journal that is refused must be left byte for byte as it was,
// with nothing on standard output; one that is taken must end as a journal that checks again
// and, when no :undo was typed, still begins with the lines it held.
// The header is another program that changes the journal while the session waits for input:
// two bytes say before which byte of the input (past its end: never), the third whether it
// cuts the journal short or appends to it, and by how many bytes. The session must then stop
// with status 1, saying so, and leave the file exactly as the other program left it.
// When nobody else touches the journal, the session runs twice more from the journal it began
// with, on the input in one block and a byte at a time: what it shows and journals must not
// depend on how the input arrives.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>

#include "combat/commands.hpp"
#include "combat/dialogue.hpp"
#include "combat/flow.hpp"
#include "console/escape.hpp"
#include "console/stream_error.hpp"
#include "session/session.hpp"

namespace {

bool faultsWanted = false;
bool journalWanted = false;
std::string journalPath;

// Bytes of the input in small pieces, failing with EIO at byte `failAt`.
class FailingInput : public atb::console::FallibleBuffer {
 public:
  FailingInput(std::string_view bytes, std::size_t failAt) : bytes_(bytes), failAt_(failAt) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) {
      return traits_type::to_int_type(*gptr());
    }
    if (at_ >= failAt_ && at_ < bytes_.size()) {
      fail(EIO);
      return traits_type::eof();
    }
    if (at_ >= bytes_.size()) {
      return traits_type::eof();
    }
    // Pieces of up to 7 bytes, so that words and numbers straddle the reads.
    const std::size_t end = std::min({at_ + 7, bytes_.size(), std::max(failAt_, at_ + 1)});
    char* const begin = const_cast<char*>(bytes_.data()) + at_;
    setg(begin, begin, begin + (end - at_));
    at_ = end;
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string_view bytes_;
  std::size_t failAt_;
  std::size_t at_ = 0;
};

// Takes everything and keeps nothing, so long battles cost no memory; with a `failAt`, the
// write that would reach that byte fails with ENOSPC, as on a full disk.
class Discard : public atb::console::FallibleBuffer {
 public:
  explicit Discard(std::size_t failAt = SIZE_MAX) : failAt_(failAt) {}

 protected:
  int_type overflow(int_type c) override {
    return take(1) ? traits_type::not_eof(c) : traits_type::eof();
  }
  std::streamsize xsputn(const char* /*text*/, std::streamsize count) override {
    return take(static_cast<std::size_t>(count)) ? count : 0;
  }

 private:
  bool take(std::size_t count) {
    if (error() != 0 || count > failAt_ - written_) {
      fail(ENOSPC);
      return false;
    }
    written_ += count;
    return true;
  }

  std::size_t failAt_;
  std::size_t written_ = 0;
};

void check(bool holds) {
  if (!holds) {
    __builtin_trap();
  }
}

std::string slurp(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct Session {
  int status;
  std::string out;
  std::string err;
};

Session journaledSession(std::streambuf& input) {
  std::istream in(&input);
  std::ostringstream out;
  std::ostringstream err;
  atb::session::SessionOptions options;
  options.journal = journalPath;
  const int status =
      atb::session::runSession(options, in, out, err, atb::console::Flushing::beforeWaiting);
  return {status, out.str(), err.str()};
}

// Standard input that lets another program change the journal when the session first asks
// for the byte at `changeAt`, which is when it waits for the person, its words all written.
class ChangedWhileWaiting : public std::streambuf {
 public:
  ChangedWhileWaiting(std::string_view input, std::size_t changeAt, std::uint8_t how)
      : input_(input),
        changeAt_(std::min(changeAt, input.size())),
        how_(how),
        changing_(changeAt <= input.size()) {
    char* const begin = const_cast<char*>(input_.data());
    setg(begin, begin, begin + changeAt_);
  }

  // What the other program left in the journal; nothing while it has not acted.
  [[nodiscard]] const std::optional<std::string>& left() const { return left_; }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) {
      return traits_type::to_int_type(*gptr());
    }
    if (!changing_ || left_) {
      return traits_type::eof();
    }
    const std::uintmax_t size = std::filesystem::file_size(journalPath);
    const std::size_t by = (how_ >> 1U) + 1U;
    if ((how_ & 1U) != 0 || size == 0) {
      std::ofstream(journalPath, std::ios::binary | std::ios::app) << std::string(by, 'Z');
    } else {
      std::filesystem::resize_file(journalPath, size - std::min<std::uintmax_t>(size, by));
    }
    left_ = slurp(journalPath);
    char* const begin = const_cast<char*>(input_.data());
    setg(begin, begin + changeAt_, begin + input_.size());
    return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
  }

 private:
  std::string_view input_;
  std::size_t changeAt_;
  std::uint8_t how_;
  bool changing_;
  std::optional<std::string> left_;
};

// Hands out its text a byte at a time, with nothing more ready: as if each byte were typed
// after the program asked for it.
class Trickle : public std::streambuf {
 public:
  explicit Trickle(std::string_view text) : text_(text) {}

 protected:
  int_type underflow() override {
    if (at_ == text_.size()) {
      return traits_type::eof();
    }
    char* const at = const_cast<char*>(text_.data()) + at_++;
    setg(at, at, at + 1);
    return traits_type::to_int_type(*gptr());
  }
  std::streamsize showmanyc() override { return 0; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// The session on `journal` (none when empty) and `input`, with what the journal holds after.
Session sessionOn(const std::string& journal, std::streambuf& input, std::string& after) {
  std::filesystem::remove(journalPath);
  if (!journal.empty()) {
    std::ofstream(journalPath, std::ios::binary) << journal;
  }
  Session session = journaledSession(input);
  after = slurp(journalPath);
  return session;
}

void fuzzJournal(std::string_view bytes) {
  if (bytes.size() < 5) {
    return;
  }
  const auto byte = [bytes](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  const std::size_t length =
      static_cast<std::size_t>(byte(0) | (byte(1) << 8U)) % (bytes.size() - 4);
  const auto changeAt = static_cast<std::size_t>(byte(2) | (byte(3) << 8U));
  const std::uint8_t how = byte(4);
  const std::string journal(bytes.substr(5, length));
  const std::string input(bytes.substr(5 + length));
  std::filesystem::remove(journalPath);
  if (!journal.empty()) {
    std::ofstream(journalPath, std::ios::binary) << journal;
  }
  ChangedWhileWaiting typed(input, changeAt, how);
  const Session session = journaledSession(typed);
  check(session.status == 0 || session.status == 1);
  const std::string after = slurp(journalPath);
  if (typed.left()) {
    // Changed by another program: not a byte more written or cut.
    check(session.status == 1);
    check(session.err.find("atb-tracker: journal " + atb::console::quoteWord(journalPath) +
                           ": was changed by another program") != std::string::npos);
    check(after == *typed.left());
    return;
  }
  if (session.err.find("atb-tracker: journal " + atb::console::quoteWord(journalPath) + " line ") !=
      std::string::npos) {
    check(after == journal);
    check(session.out.empty());
    return;
  }
  // Taken: the journal checks again, unchanged by a session that only replays it, and it
  // grew from the lines it held unless :undo was typed (the table changes what the person
  // types into the words the battle takes, so the input alone does not say which those are).
  std::istringstream nothing;
  const Session again = journaledSession(*nothing.rdbuf());
  check(again.err.find(" line ") == std::string::npos);
  check(slurp(journalPath) == after);
  if (input.find(atb::combat::command(atb::combat::CommandId::undo).name) == std::string::npos) {
    const std::string lines = journal.substr(0, journal.rfind('\n') + 1);
    check(after.starts_with(lines));
  }
  std::stringbuf whole(input);
  std::string afterWhole;
  const Session inOneBlock = sessionOn(journal, whole, afterWhole);
  Trickle trickle(input);
  std::string afterTrickle;
  const Session byteByByte = sessionOn(journal, trickle, afterTrickle);
  check(inOneBlock.out == byteByByte.out && inOneBlock.err == byteByByte.err &&
        inOneBlock.status == byteByByte.status && afterWhole == afterTrickle);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  faultsWanted = std::getenv("ATB_FUZZ_FAULTS") != nullptr;
  journalWanted = std::getenv("ATB_FUZZ_JOURNAL") != nullptr;
  // On a memory file system where there is one: a session syncs its journal.
  const std::filesystem::path folder = std::filesystem::is_directory("/dev/shm")
                                           ? "/dev/shm"
                                           : std::filesystem::temp_directory_path();
  journalPath = (folder / ("atb-fuzz-journal-" + std::to_string(getpid()))).string();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (journalWanted) {
    fuzzJournal(bytes);
    return 0;
  }
  std::size_t readFailsAt = SIZE_MAX;
  std::size_t writeFailsAt = SIZE_MAX;
  if (faultsWanted) {
    if (bytes.size() < 4) {
      return 0;
    }
    readFailsAt = static_cast<std::size_t>(data[0] | (data[1] << 8U));
    writeFailsAt = static_cast<std::size_t>(data[2] | (data[3] << 8U)) * 16;
    bytes.remove_prefix(4);
  }
  FailingInput input(bytes, readFailsAt);
  std::istream in(&input);
  Discard output(writeFailsAt);
  std::ostream out(&output);
  std::ostringstream err;
  atb::combat::Dialogue dialogue(in, out, err);
  const int status = atb::combat::runBattle(dialogue);
  const std::string said = err.str();
  // Input always runs out, so the battle either concluded or ended with the input.
  check(status == 0 || status == 1);
  if (output.error() != 0) {
    // Never a success after a lost byte, and the loss named.
    check(status == 1 && said.ends_with("atb-tracker: write error: No space left on device\n"));
  } else if (input.error() != 0 && status == 1) {
    check(said.ends_with("atb-tracker: read error: Input/output error\n"));
  }
  return 0;
}
