// Starting and watching processes on Windows (run under Wine in ./test), with a small probe
// program built beside the tests.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/fs.h"
#include "platform/private_files.h"
#include "platform/process.h"
#include "platform/utf8_path.h"
#include "testing/scratch_dir.h"
#include "testing/wait.h"

namespace vk::platform {
namespace {

namespace fs = std::filesystem;

// Resolved to an absolute path so it stays valid whatever working folder a test gives the child.
fs::path probe() { return fs::absolute(testing::build_dir() / "bin" / "platform_probe.exe"); }

// Polls until the child reads as exited, then returns one more poll, so the caller checks the
// state it reports now.
ExitState wait_for_exit(ChildProcess& child) {
  testing::wait_until([&] { return child.poll_exit() == ExitState::exited; });
  return child.poll_exit();
}

// Splits on "\n" without keeping the separators: "a\n\nb\n" gives "a", "", "b". A trailing newline
// adds no empty last line, and empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    // When no newline is left, end is npos; the substr above then took the rest, and start jumps
    // to the end to stop the loop.
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// A program written as "copied-probe" must come out as "copied-probe.exe" and run from the private
// folder, where its relative report file lands.
TEST(PrivateProgram, IsWrittenAsAnExeThatStarts) {
  auto folder = make_private_folder("varkhold-test-");
  ASSERT_TRUE(folder) << folder.error();
  auto program = write_private_program(*folder, "copied-probe", testing::read_text(probe()));
  ASSERT_TRUE(program) << program.error();
  EXPECT_EQ(utf8_of(program->filename()), "copied-probe.exe");
  auto child = spawn_process({*program, *folder, {}, {"--report", "out.txt"}});
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ(wait_for_exit(*child), ExitState::exited);
  EXPECT_TRUE(fs::exists(*folder / "out.txt"));
  // Same name a second time: the write must fail and leave the first program in place.
  EXPECT_FALSE(write_private_program(*folder, "copied-probe", "again")) << "an existing program is never replaced";
  (void)remove_tree(*folder);
}

// Covers a non-ASCII working folder, an exact environment and arguments that need quoting on a
// Windows command line.
TEST(SpawnProcess, StartsInTheFolderWithExactlyTheGivenEnvironmentAndArguments) {
  testing::ScratchDir dir;
  const fs::path folder = dir.path() / path_from_utf8(reinterpret_cast<const char*>(u8"Säson 1"));
  fs::create_directory(folder);
  // Spaces, embedded quotes, a trailing backslash, a leading double backslash, an empty argument
  // and non-ASCII text must all arrive unchanged.
  const std::vector<std::string> arguments = {
      "--report", "out.txt", "two words", R"(a "quoted" word)", R"(ends in \)", R"(\\server\share)", "",
      reinterpret_cast<const char*>(u8"ünïcødé ✓")};
  auto child = spawn_process({probe(), folder, {"ONLY_THIS=1", "lang=es", "Z_LAST=ü"}, arguments});
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ(wait_for_exit(*child), ExitState::exited);

  const auto lines = lines_of(testing::read_text(folder / "out.txt"));
  ASSERT_FALSE(lines.empty());
  // The probe's first line is "folder=<path>"; substr(7) drops the seven characters of "folder=".
  EXPECT_EQ(path_from_utf8(lines[0].substr(7)), *canonical_path(folder)) << lines[0];
  std::vector<std::string> environment, received;
  for (const auto& line : lines) {
    if (line.starts_with("env ")) environment.push_back(line.substr(4));
    if (line.starts_with("arg ")) received.push_back(line.substr(4));
  }
  // Every argument, the empty one included, must come back in the same order.
  EXPECT_EQ(received, arguments);
  // Wine's loader may add a variable or two of its own; nothing of ours beyond what was given.
  for (const char* mine : {"ONLY_THIS=1", "lang=es", reinterpret_cast<const char*>(u8"Z_LAST=ü")}) {
    // Each variable passed in must reach the child as written.
    EXPECT_NE(std::find(environment.begin(), environment.end(), mine), environment.end()) << mine;
  }
  // Variables this process has but did not pass must not leak into the child.
  for (const auto& entry : environment) {
    EXPECT_FALSE(entry.starts_with("PATH=") || entry.starts_with("TEMP=") || entry.starts_with("USERPROFILE="))
        << entry;
  }
}

TEST(SpawnProcess, HandsOnNoHandleOfThisProcess) {
  // Runs once with inherited and once with discarded standard streams, since either mode could
  // hand handles on.
  for (const StandardStreams streams : {StandardStreams::inherited, StandardStreams::discarded}) {
    // An inheritable pipe, as sockets and pipes are by default on Windows: if the child got the
    // write end, the pipe would stay open after this process closes its own.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    // Both ends are inheritable, so only the spawn's own handling can keep the write end out of
    // the child.
    ASSERT_TRUE(::CreatePipe(&read_end, &write_end, &inheritable, 0));
    testing::ScratchDir dir;
    auto child = spawn_process({probe(), dir.path(), {}, {"--stay"}, streams});
    ::CloseHandle(write_end);
    ASSERT_TRUE(child) << child.error();
    DWORD available = 0;
    // With this process's write end closed, peeking fails with a broken pipe only if no child
    // holds a copy.
    EXPECT_FALSE(::PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr))
        << "the child holds the pipe (streams " << static_cast<int>(streams) << ")";
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    ::CloseHandle(read_end);
    ::TerminateProcess(child->native_handle(), 1);
    EXPECT_EQ(wait_for_exit(*child), ExitState::exited);
  }
}

// 259 is also the code GetExitCodeProcess gives for a process still running (STILL_ACTIVE), so a
// child that exits with it must still read as exited, even when polled again.
TEST(ChildProcess, AnExitWithCode259IsAnExit) {
  testing::ScratchDir dir;
  auto child = spawn_process({probe(), dir.path(), {}, {"--exit", "259"}});
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ(wait_for_exit(*child), ExitState::exited);
  DWORD code = 0;
  ASSERT_TRUE(::GetExitCodeProcess(child->native_handle(), &code));
  EXPECT_EQ(code, 259u);
  EXPECT_EQ(child->poll_exit(), ExitState::exited);
}

TEST(ChildProcess, ARunningProcessIsRunningUntilEnded) {
  testing::ScratchDir dir;
  auto child = spawn_process({probe(), dir.path(), {}, {"--stay"}});
  ASSERT_TRUE(child) << child.error();
  // --stay makes the probe sleep forever, so the first poll must report running.
  EXPECT_EQ(child->poll_exit(), ExitState::running);

  // The snapshot knows it with this process as its parent, and the program it runs.
  const auto snapshot = process_snapshot();
  ASSERT_TRUE(snapshot) << snapshot.error();
  const auto pid = static_cast<std::uint32_t>(child->pid());
  // The child's pid, narrowed to 32 bits, is looked up among all the snapshot's entries.
  const auto entry = std::find_if(snapshot->begin(), snapshot->end(), [&](const ProcessEntry& e) { return e.pid == pid; });
  ASSERT_NE(entry, snapshot->end());
  EXPECT_EQ(entry->parent_pid, ::GetCurrentProcessId());
  const auto image = process_image_path(pid);
  ASSERT_TRUE(image) << image.error();
  // Both sides are made canonical before comparing, as the image path may be spelt differently
  // from probe().
  EXPECT_EQ(*canonical_path(*image), *canonical_path(probe()));

  ::TerminateProcess(child->native_handle(), 1);
  EXPECT_EQ(wait_for_exit(*child), ExitState::exited);
}

TEST(SpawnProcess, ReportsTheSystemErrorForAMissingProgram) {
  testing::ScratchDir dir;
  // The failure text must be the system's own text for a missing file.
  EXPECT_EQ(spawn_process({dir / "missing.exe", dir.path(), {}}).error(), os_error_text(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(process_image_path(0x7ffffff0));
}

}  // namespace
}  // namespace vk::platform
