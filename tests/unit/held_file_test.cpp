// A file the tracker holds (console/held_file): locked against a second holder, known by its
// identity, noticed when it is replaced or removed under it, replaced whole, never a standard
// stream; and the one wording each of its refusals has in every output that holds a file.
#include "console/held_file.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#endif

#include "console/descriptor.hpp"
#include "console/escape.hpp"
#include "journal/journal_file.hpp"
#include "outputs/battle_view.hpp"
#include "outputs/event_stream.hpp"

namespace {

namespace fs = std::filesystem;
using atb::console::HeldFile;

std::string slurp(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void spit(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The names in `folder`, but `kept`.
std::vector<std::string> othersIn(const fs::path& folder, const std::string& kept) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename() != kept) {
      names.push_back(entry.path().filename().string());
    }
  }
  return names;
}

// A folder of its own for each test, removed afterwards.
class HeldFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("atb-held-" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    path = folder / "file";
  }
  void TearDown() override { fs::remove_all(folder); }

  // The file at `path` is the one `file` holds, locked (`why` says which it is), with nothing
  // left beside it.
  void expectHeldAlone(const HeldFile& file, const char* why) const {
    EXPECT_EQ(file.atPath(), HeldFile::AtPath::held);
    EXPECT_TRUE(othersIn(folder, "file").empty()) << othersIn(folder, "file")[0];
    HeldFile second(path.string());
    ASSERT_EQ(second.openExisting(), 0);
    EXPECT_EQ(second.lock(), EWOULDBLOCK) << why;
  }

  // A file at `path` holding `text`, held and locked.
  HeldFile holding(const std::string& text) const {
    spit(path, text);
    HeldFile file(path.string());
    EXPECT_EQ(file.openExisting(), 0);
    EXPECT_EQ(file.identify(), 0);
    EXPECT_EQ(file.lock(), 0);
    return file;
  }

  fs::path folder;
  fs::path path;
};

// A second holder of the same file is refused its lock until the first lets it go, however it
// opened the file; two files are told apart by their identity, one file named twice is not.
TEST_F(HeldFileTest, ASecondHolderIsRefusedTheLock) {
  const HeldFile first = holding("words\n");
  const struct {
    const char* how;
    std::function<int(HeldFile&)> open;
  } cases[] = {
      {"opened", [](HeldFile& file) { return file.openExisting(); }},
      {"opened for appending",
       [](HeldFile& file) {
         bool created = true;
         const int error = file.openForAppending(created);
         EXPECT_FALSE(created);
         return error;
       }},
      {"opened to add",
       [](HeldFile& file) {
         bool nonBlocking = true;
         return file.openToAdd(nonBlocking);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    HeldFile second(path.string());
    ASSERT_EQ(c.open(second), 0);
    ASSERT_EQ(second.identify(), 0);
    EXPECT_EQ(second.identity(), first.identity());
    EXPECT_EQ(second.lock(), EWOULDBLOCK);
  }

  HeldFile taker(path.string());
  int error = 0;
  EXPECT_EQ(taker.take(error), HeldFile::Taking::cannotLock);
  EXPECT_EQ(error, EWOULDBLOCK);
  EXPECT_EQ(taker.descriptor(), -1) << "a file it could not lock is not kept open";

  spit(folder / "other", "words\n");
  HeldFile other((folder / "other").string());
  ASSERT_EQ(other.openExisting(), 0);
  ASSERT_EQ(other.identify(), 0);
  EXPECT_NE(other.identity(), first.identity()) << "the same bytes, another file";
  EXPECT_EQ(other.lock(), 0) << "one file's lock keeps no other file";
}

TEST_F(HeldFileTest, TheLockGoesWithTheFile) {
  HeldFile second(path.string());
  {
    const HeldFile first = holding("");
    ASSERT_EQ(second.openExisting(), 0);
    EXPECT_EQ(second.lock(), EWOULDBLOCK);
  }
  EXPECT_EQ(second.lock(), 0) << "the first holder is gone";

  // Moved, a held file keeps its lock, and only the last owner lets it go.
  HeldFile moved = std::move(second);
  HeldFile third(path.string());
  ASSERT_EQ(third.openExisting(), 0);
  EXPECT_EQ(third.lock(), EWOULDBLOCK);
  moved.close();
  EXPECT_EQ(third.lock(), 0);
}

// What is at the path, once the file held was left alone, removed, renamed or replaced.
TEST_F(HeldFileTest, AFileReplacedOrRemovedUnderItIsNoticed) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> change;
    HeldFile::AtPath found;
  } cases[] = {
    {"left alone", [](const fs::path&) {}, HeldFile::AtPath::held},
    {"written into", [](const fs::path& at) { std::ofstream(at, std::ios::app) << "more\n"; },
     HeldFile::AtPath::held},
    {"removed", [](const fs::path& at) { fs::remove(at); }, HeldFile::AtPath::nothing},
    {"renamed away", [](const fs::path& at) { fs::rename(at, at.string() + ".old"); },
     HeldFile::AtPath::nothing},
    // A copy of the same bytes is another file all the same.
    {"replaced by a copy",
     [](const fs::path& at) {
       fs::copy_file(at, at.string() + ".copy");
       fs::rename(at.string() + ".copy", at);
     },
     HeldFile::AtPath::another},
#if !defined(_WIN32)
    // Not on Windows, where the held file is let go first (below): a file made right after
    // it is removed may be given its number again (wine reuses the inode's), and so its
    // identity.
    {"removed, and another made there",
     [](const fs::path& at) {
       fs::remove(at);
       spit(at, "words\n");
     },
     HeldFile::AtPath::another},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder);
    fs::create_directories(folder);
    HeldFile file = holding("words\n");
#if defined(_WIN32)
    // A file open anywhere cannot be removed or renamed over on Windows: the held one is let go
    // (its identity stays) as a failed replace lets it go there.
    file.close();
#endif
    c.change(path);
    EXPECT_EQ(file.atPath(), c.found);
  }
}

// A replace leaves the old file or the new one at the path, each whole, never anything beside
// it; the new file is held and locked from then on.
TEST_F(HeldFileTest, AReplaceLeavesTheOldOrTheNewWhole) {
  HeldFile file = holding("old\n");
  const atb::console::FileIdentity old = file.identity();
  const std::string text(300000, 'n');
  ASSERT_EQ(file.replaceWith(text), 0);
  EXPECT_EQ(slurp(path), text);
  EXPECT_NE(file.identity(), old);
  expectHeldAlone(file, "the new file is locked");

  // A folder put at the path cannot be replaced: it is left as it was, and nothing beside it.
#if defined(_WIN32)
  file.close();
#endif
  fs::remove(path);
  fs::create_directory(path);
  spit(path / "inside", "kept\n");
  EXPECT_NE(file.replaceWith("new\n"), 0);
  EXPECT_EQ(slurp(path / "inside"), "kept\n");
  EXPECT_TRUE(othersIn(folder, "file").empty()) << othersIn(folder, "file")[0];
}

#if !defined(_WIN32)
// A new text that cannot be written whole (here, past a limit on a file's size) leaves the old
// file at the path, whole and still held.
TEST_F(HeldFileTest, AReplaceThatCannotBeWrittenLeavesTheOld) {
  HeldFile file = holding("old\n");
  const atb::console::FileIdentity old = file.identity();
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 4096;
  const auto signal = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int error = file.replaceWith(std::string(10000, 'n'));
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, signal);

  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(slurp(path), "old\n");
  EXPECT_EQ(file.identity(), old);
  expectHeldAlone(file, "the old file is still held");
}

// A reader that reads the path while it is replaced again and again finds one text or the other,
// whole, every time. (On Windows a file that a reader has open cannot be replaced.)
TEST_F(HeldFileTest, AReaderNeverFindsHalfAText) {
  const std::string one(100000, 'a');
  const std::string other(200000, 'b');
  HeldFile file = holding(one);
  std::atomic<bool> done = false;
  std::atomic<int> reads = 0;
  std::string torn;
  std::thread reader([&] {
    // Until the writer is done, and at least once after it began.
    while (!done || reads == 0) {
      const std::string found = slurp(path);
      ++reads;
      if (found != one && found != other && torn.empty()) {
        torn = found.substr(0, 40) + "... (" + std::to_string(found.size()) + " bytes)";
      }
    }
  });
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(file.replaceWith(i % 2 == 0 ? other : one), 0);
  }
  done = true;
  reader.join();
  EXPECT_EQ(torn, "") << "after " << reads << " reads";
  EXPECT_TRUE(othersIn(folder, "file").empty());
}

// A file that is one of the process's standard streams is named so; a device is only when the
// stream is a terminal, and a file that is no stream is not.
TEST_F(HeldFileTest, AStandardStreamIsNamed) {
  spit(path, "");
  const struct {
    const char* what;
    int stream;
    std::string open;
    std::string_view named;
  } cases[] = {
      {"a file as standard input", atb::console::standardInput, path.string(), "standard input"},
      {"a file as standard output", atb::console::standardOutput, path.string(), "standard output"},
      {"a file as standard error", atb::console::standardError, path.string(), "standard error"},
      {"/dev/null as standard input", atb::console::standardInput, "/dev/null", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The stream is put back before anything is said: a failure is written to the real one.
    const int saved = dup(c.stream);
    ASSERT_GE(saved, 0);
    const int opened = open(c.open.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(opened, 0);
    dup2(opened, c.stream);
    close(opened);
    HeldFile file(path.string());
    const int openError = file.openExisting();
    const int identifyError = file.identify();
    const std::string_view named = file.standardStream();
    dup2(saved, c.stream);
    close(saved);
    ASSERT_EQ(openError, 0);
    ASSERT_EQ(identifyError, 0);
    EXPECT_EQ(named, c.named);
  }
  HeldFile file(path.string());
  ASSERT_EQ(file.openExisting(), 0);
  ASSERT_EQ(file.identify(), 0);
  EXPECT_EQ(file.standardStream(), "") << "a file that is no stream";
}
#endif

// Taking a file for an output that replaces it: made where nothing is, never through a link,
// never a folder, never one another tracker holds.
TEST_F(HeldFileTest, TakingAFile) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> make;
    HeldFile::Taking taking;
    int error;
  } cases[] = {
    {"nothing there", [](const fs::path&) {}, HeldFile::Taking::made, 0},
    {"a file", [](const fs::path& at) { spit(at, "words\n"); }, HeldFile::Taking::taken, 0},
    {"a folder", [](const fs::path& at) { fs::create_directory(at); }, HeldFile::Taking::notRegular,
     0},
    {"no folder for it", [](const fs::path& at) { fs::remove_all(at.parent_path()); },
     HeldFile::Taking::cannotMake, ENOENT},
#if !defined(_WIN32)
    {"a link to a file",
     [](const fs::path& at) {
       spit(at.string() + ".real", "");
       fs::create_symlink(at.filename().string() + ".real", at);
     },
     HeldFile::Taking::link, 0},
    {"a link to nowhere", [](const fs::path& at) { fs::create_symlink("nowhere", at); },
     HeldFile::Taking::link, 0},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder);
    fs::create_directories(folder);
    c.make(path);
    HeldFile file(path.string());
    int error = -1;
    EXPECT_EQ(file.take(error), c.taking);
    EXPECT_EQ(error, c.error);
    const bool held = c.taking == HeldFile::Taking::made || c.taking == HeldFile::Taking::taken;
    EXPECT_EQ(file.descriptor() >= 0, held);
    if (held) {
      EXPECT_EQ(file.atPath(), HeldFile::AtPath::held);
      HeldFile second(path.string());
      ASSERT_EQ(second.openExisting(), 0);
      EXPECT_EQ(second.lock(), EWOULDBLOCK);
    }
  }
}

// Every output that holds a file says a lock refused in the one wording, the journal alone
// without the advice (it is no output).
TEST_F(HeldFileTest, ALockRefusedIsSaidInOneWording) {
  const HeldFile holder = holding("");
  const std::string quoted = atb::console::quoteWord(path.string());
  const std::string inUse(atb::console::heldWords::inUse);
  const std::string ofItsOwn(atb::console::heldWords::ofItsOwn);
  EXPECT_EQ(atb::console::whyNotLocked(EWOULDBLOCK, ofItsOwn), inUse + ofItsOwn);
  EXPECT_EQ(atb::console::whyNotLocked(ENOLCK, ""),
            std::string("cannot lock: ") + std::strerror(ENOLCK));

  atb::journal::JournalFile journal(path.string());
  EXPECT_FALSE(journal.open());
  EXPECT_EQ(journal.problem(), "journal " + quoted + ": " + inUse);
  const struct {
    const char* kind;
    std::function<std::unique_ptr<atb::outputs::Follower>(const std::string&, std::string&)> open;
  } outputs[] = {{"view ", atb::outputs::openBattleView},
                 {"events ", atb::outputs::openEventStream}};
  for (const auto& output : outputs) {
    SCOPED_TRACE(output.kind);
    std::string problem;
    EXPECT_EQ(output.open(path.string(), problem), nullptr);
    std::string expected = output.kind + quoted;
    expected += ": ";
    expected += inUse;
    expected += ofItsOwn;
    EXPECT_EQ(problem, expected);
  }
  EXPECT_EQ(slurp(path), "") << "nothing written into a file another holds";
}

}  // namespace
