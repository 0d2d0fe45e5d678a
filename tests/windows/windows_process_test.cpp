// The Windows build as a process, where its code is its own: standard handles, the journal's
// lock and identity, line ends, and arguments outside the ANSI code page.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "in_memory.hpp"
#include "status_log.hpp"

namespace {

namespace fs = std::filesystem;

const std::string twoUnits = "2\nVex\n98\nKol\n99\nYes\nYes\nNo\nYes\nYes\nYes\n";

std::string slurp(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void spill(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A handle the tracker inherits.
HANDLE inheritable(const fs::path& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     &attributes, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A scratch folder of the test's own, where the tracker runs.
class WindowsProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              (std::string("atb-windows-") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  struct Run {
    DWORD status = 0;
    std::string out;
    std::string err;
  };

  // Runs the tracker with `arguments` (already quoted where needed) in the scratch folder.
  // Standard input is `input` (a handle the test made), or a file of `text`; standard output
  // and error go to files, unless `output` gives a handle of its own, which standard error
  // shares when `errorToOutput` says so.
  Run run(const std::wstring& arguments, const std::string& text,
          std::optional<HANDLE> input = std::nullopt, std::optional<HANDLE> output = std::nullopt,
          bool errorToOutput = false) {
    const fs::path in = folder_ / "stdin";
    if (!input) {
      spill(in, text);
    }
    const HANDLE inHandle = input ? *input : inheritable(in, GENERIC_READ, OPEN_EXISTING);
    const HANDLE outHandle =
        output ? *output : inheritable(folder_ / "stdout", GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE errHandle =
        errorToOutput ? outHandle : inheritable(folder_ / "stderr", GENERIC_WRITE, CREATE_ALWAYS);
    Run result = start(arguments, inHandle, outHandle, errHandle);
    if (!input) {
      CloseHandle(inHandle);
    }
    if (!output) {
      CloseHandle(outHandle);
      result.out = slurp(folder_ / "stdout");
    }
    if (!errorToOutput) {
      CloseHandle(errHandle);
      result.err = slurp(folder_ / "stderr");
    }
    return result;
  }

  // Starts the tracker with `arguments` in the scratch folder on the given handles, and does
  // not wait for it: the process, or none when it could not be started.
  std::optional<PROCESS_INFORMATION> launch(const std::wstring& arguments, HANDLE in, HANDLE out,
                                            HANDLE err) const {
    std::wstring commandLine = L"\"" + fs::path(ATB_TRACKER).wstring() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const std::wstring folder = folder_.wstring();
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       folder.c_str(), &startup, &process) == 0) {
      ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
      return std::nullopt;
    }
    return process;
  }

  // Waits for a launched tracker to end: its status.
  static DWORD finish(const PROCESS_INFORMATION& process) {
    DWORD status = 0;
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
  }

  Run start(const std::wstring& arguments, HANDLE in, HANDLE out, HANDLE err) const {
    Run result;
    if (const std::optional<PROCESS_INFORMATION> process = launch(arguments, in, out, err)) {
      result.status = finish(*process);
    }
    return result;
  }

  fs::path folder_;
};

// Standard streams are written in binary: LF stays LF, on the dialogue and in the journal, and
// a Ctrl-Z byte in the input is a byte like any other.
TEST_F(WindowsProcessTest, NoCarriageReturnIsEverWrittenAndCtrlZIsAByte) {
  const Run plain = run(L"", twoUnits);
  EXPECT_EQ(plain.status, 0U) << plain.err;
  EXPECT_EQ(plain.out, slurp(fs::path(ATB_TRANSCRIPTS) / "combat/two-units-overview/out"));

  const Run journaled = run(L"-j battle.journal", "1\nA\x1A\x42\n5\nYes\nYes\n");
  EXPECT_EQ(journaled.status, 0U) << journaled.err;
  EXPECT_EQ(journaled.out.find('\r'), std::string::npos);
  EXPECT_NE(journaled.out.find("A\x1A\x42"), std::string::npos);
  EXPECT_EQ(slurp(folder_ / "battle.journal"), "1\nA\x1A\x42\n5\nYes\nYes\n");
}

TEST_F(WindowsProcessTest, TheSameFileInAndOutIsRefusedUnread) {
  spill(folder_ / "battle", twoUnits);
  const HANDLE in = inheritable(folder_ / "battle", GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = inheritable(folder_ / "battle", FILE_APPEND_DATA, OPEN_EXISTING);
  const Run result = run(L"", "", in, out);
  CloseHandle(in);
  CloseHandle(out);
  EXPECT_EQ(result.status, 1U);
  EXPECT_EQ(result.err, "atb-tracker: input file is output file\n");
  EXPECT_EQ(slurp(folder_ / "battle"), twoUnits);

  // Two files are two files, even with the same bytes.
  spill(folder_ / "other", "");
  const HANDLE other = inheritable(folder_ / "other", GENERIC_WRITE, OPEN_EXISTING);
  const HANDLE again = inheritable(folder_ / "battle", GENERIC_READ, OPEN_EXISTING);
  const Run apart = run(L"", "", again, other);
  CloseHandle(again);
  CloseHandle(other);
  EXPECT_EQ(apart.status, 0U) << apart.err;
}

TEST_F(WindowsProcessTest, AJournalCannotBeAStandardStream) {
  const HANDLE out = inheritable(folder_ / "log", GENERIC_WRITE, CREATE_ALWAYS);
  const Run result = run(L"-j log", twoUnits, std::nullopt, out);
  CloseHandle(out);
  EXPECT_EQ(result.status, 1U);
  EXPECT_EQ(result.err, "atb-tracker: journal \"log\": is standard output\n");
}

// No handle where standard output should be: the failure is named, as for a closed descriptor.
TEST_F(WindowsProcessTest, AMissingStandardOutputFailsLoudly) {
  const Run result = run(L"", twoUnits, std::nullopt, INVALID_HANDLE_VALUE);
  EXPECT_EQ(result.status, 1U);
  EXPECT_EQ(result.err, "atb-tracker: write error: Bad file descriptor\n");
}

// The journal is locked while its battle runs: a second tracker is refused and changes nothing.
TEST_F(WindowsProcessTest, ASecondTrackerOnALockedJournalIsRefused) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_NE(CreatePipe(&readEnd, &writeEnd, &attributes, 0), 0);
  SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
  HANDLE outRead = nullptr;
  HANDLE outWrite = nullptr;
  ASSERT_NE(CreatePipe(&outRead, &outWrite, &attributes, 0), 0);
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  const HANDLE err = inheritable(folder_ / "first-stderr", GENERIC_WRITE, CREATE_ALWAYS);

  // The first tracker takes the journal, then waits for its second answer.
  const std::optional<PROCESS_INFORMATION> first =
      launch(L"-j battle.journal", readEnd, outWrite, err);
  ASSERT_TRUE(first);
  CloseHandle(readEnd);
  CloseHandle(outWrite);
  CloseHandle(err);
  DWORD put = 0;
  WriteFile(writeEnd, "2\n", 2, &put, nullptr);
  // Its second prompt shows once the first answer is journaled.
  std::string shown;
  const std::string secondPrompt = "Slot: 0 -------  Unit Name: ";
  while (shown.find(secondPrompt) == std::string::npos) {
    char block[256];
    DWORD got = 0;
    ASSERT_NE(ReadFile(outRead, block, sizeof block, &got, nullptr), 0) << shown;
    ASSERT_GT(got, 0U) << shown;
    shown.append(block, got);
  }

  const Run second = run(L"-j battle.journal", twoUnits);
  EXPECT_EQ(second.status, 1U);
  EXPECT_EQ(second.err,
            "atb-tracker: journal \"battle.journal\": is in use by another atb-tracker\n");
  // Nothing changed, and the journal stays readable while its battle runs.
  EXPECT_EQ(slurp(folder_ / "battle.journal"), "2\n");

  CloseHandle(writeEnd);
  finish(*first);
  CloseHandle(outRead);
  // Resumed, the battle goes on from its journal.
  const Run resumed = run(L"-j battle.journal", "Vex\n98\nKol\n99\nYes\nYes\nNo\nYes\nYes\nYes\n");
  EXPECT_EQ(resumed.status, 0U) << resumed.err;
  EXPECT_EQ(slurp(folder_ / "battle.journal"), twoUnits);
}

// One log for both streams (2>&1), in a file and in a pipe: each status line follows the report
// it is about, and without them the log is the plain dialogue.
TEST_F(WindowsProcessTest, InALogOfBothStreamsEachStatusLineFollowsItsReport) {
  const std::string typed = "3 Vex 98 Kol 99 Ria 97 Yes No No Yes Yes 0 5 No Yes Yes\n";
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
  for (const bool piped : {false, true}) {
    std::string log;
    if (piped) {
      HANDLE readEnd = nullptr;
      HANDLE writeEnd = nullptr;
      ASSERT_NE(CreatePipe(&readEnd, &writeEnd, &attributes, 1 << 20), 0);
      SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
      // The dialogue is far smaller than the pipe's room: read once the tracker is done.
      const Run result = run(L"--status", typed, std::nullopt, writeEnd, true);
      EXPECT_EQ(result.status, 0U);
      CloseHandle(writeEnd);
      char block[4096];
      for (DWORD got = 0; ReadFile(readEnd, block, sizeof block, &got, nullptr) != 0 && got > 0;) {
        log.append(block, got);
      }
      CloseHandle(readEnd);
    } else {
      const HANDLE file = inheritable(folder_ / "log", GENERIC_WRITE, CREATE_ALWAYS);
      const Run result = run(L"--status", typed, std::nullopt, file, true);
      EXPECT_EQ(result.status, 0U);
      CloseHandle(file);
      log = slurp(folder_ / "log");
    }
    const atb::testing::StatusLog split = atb::testing::splitStatusLog(log);
    const char* const where = piped ? "pipe" : "file";
    EXPECT_EQ(split.misplaced, std::vector<std::size_t>()) << where << ": not after a report";
    EXPECT_GE(split.statusLines, 6U) << where;
    EXPECT_EQ(split.dialogue, atb::testing::runInMemory(typed).out) << where;
  }
}

// Arguments reach the tracker in UTF-8, whatever the ANSI code page: the journal is made under
// the name typed, and a complaint shows it as typed.
TEST_F(WindowsProcessTest, ANonAsciiNameOnTheCommandLineIsKept) {
  const Run made = run(L"-j Zo\u00EB.journal", "1\nA\n5\nYes\nYes\n");
  EXPECT_EQ(made.status, 0U) << made.err;
  EXPECT_TRUE(fs::exists(folder_ / L"Zo\u00EB.journal"));

  fs::create_directory(folder_ / L"\u30BE\u30A8");
  const Run refused = run(L"-j \u30BE\u30A8", "");
  EXPECT_EQ(refused.status, 1U);
  EXPECT_EQ(refused.err,
            "atb-tracker: journal \"\xE3\x82\xBE\xE3\x82\xA8\": cannot open: Is a directory\n");

  const Run unknown = run(L"\"Zo\u00EB s\"", "");
  EXPECT_EQ(unknown.status, 2U);
  EXPECT_EQ(unknown.err,
            "atb-tracker: unknown argument \"Zo\xC3\xAB s\"; see \"atb-tracker --help\".\n");
}

}  // namespace
