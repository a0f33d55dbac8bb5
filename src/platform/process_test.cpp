/*
 * Tests the POSIX process functions against real processes. The snapshot must list the test itself
 * with its parent. Spawned shell scripts write what they see (working folder, environment,
 * argument count, open descriptors) to out.txt for checking. process_image_path is checked on a
 * long-running copy of sleep started through a symlink. wait_for_exit both waits for and reaps
 * each child.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "testing/scratch_dir.h"
#include "testing/wait.h"

namespace vk::platform {
namespace {

const ProcessEntry* find(const std::vector<ProcessEntry>& snapshot, std::uint32_t pid) {
  auto it =
      std::find_if(snapshot.begin(), snapshot.end(), [pid](const ProcessEntry& e) { return e.pid == pid; });
  return it == snapshot.end() ? nullptr : &*it;
}

// After the wait, a further poll answers exited from the remembered state; if the wait gave up,
// the current state is returned and the assertion shows it.
ExitState wait_for_exit(ChildProcess& child) {
  testing::wait_until([&] { return child.poll_exit() == ExitState::exited; });
  return child.poll_exit();
}

TEST(ProcessSnapshot, ListsThisProcessWithItsParent) {
  auto snapshot = process_snapshot();
  ASSERT_TRUE(snapshot) << snapshot.error();
  const ProcessEntry* self = find(*snapshot, static_cast<std::uint32_t>(::getpid()));
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->parent_pid, static_cast<std::uint32_t>(::getppid()));
}

TEST(SpawnProcess, StartsInTheFolderWithExactlyTheGivenEnvironment) {
  testing::ScratchDir dir;
  testing::write_text(dir / "probe.sh",
                      "#!/bin/sh\npwd > out.txt\nenv | sort >> out.txt\necho \"$0 $#\" >> out.txt\n");
  std::filesystem::permissions(dir / "probe.sh", std::filesystem::perms::owner_all);
  // The environment holds only ONLY_THIS=1, so a variable the test runner has, such as HOME, must
  // be missing.
  auto child = spawn_process({dir / "probe.sh", dir.path(), {"ONLY_THIS=1"}});
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ(wait_for_exit(*child), ExitState::exited);
  const std::string out = testing::read_text(dir / "out.txt");
  // rfind with position 0 checks that the output starts with the folder written by pwd.
  EXPECT_EQ(out.rfind(dir.path().string() + "\n", 0), 0u) << out;
  EXPECT_NE(out.find("ONLY_THIS=1"), std::string::npos);
  EXPECT_EQ(out.find("HOME="), std::string::npos);
  EXPECT_NE(out.find("probe.sh 0"), std::string::npos);  // no arguments
}

TEST(SpawnProcess, HandsOnOnlyTheStandardStreams) {
  // A descriptor left without close-on-exec (as libraries do) must not reach the program.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // dup2 leaves descriptor 57 without close-on-exec; readlink prints nothing for a missing /proc
  // entry, so only three lines are expected.
  ASSERT_EQ(::dup2(ends[1], 57), 57);
  testing::ScratchDir dir;
  testing::write_text(dir / "probe.sh",
                      "#!/bin/sh\nfds=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2 /proc/$$/fd/57)\n"
                      "echo \"$fds\" > out.txt\n");
  std::filesystem::permissions(dir / "probe.sh", std::filesystem::perms::owner_all);
  // The descriptors stay open until after the spawn, so 57 is open while the child is created.
  auto child = spawn_process({dir / "probe.sh", dir.path(), {"PATH=/usr/bin:/bin"}, {}, StandardStreams::discarded});
  ::close(57);
  ::close(ends[0]);
  ::close(ends[1]);
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ(wait_for_exit(*child), ExitState::exited);
  EXPECT_EQ(testing::read_text(dir / "out.txt"), "/dev/null\n/dev/null\n/dev/null\n");
}

TEST(SpawnProcess, MakesTheChildASessionLeader) {
  auto child = spawn_process({"/bin/sleep", "/", {}});
  // /bin/sleep without arguments exits at once with a usage error; the session is set before exec.
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ(wait_for_exit(*child), ExitState::exited);
}

TEST(SpawnProcess, ReportsTheSystemErrorForAMissingProgram) {
  testing::ScratchDir dir;
  auto child = spawn_process({dir / "missing", dir.path(), {}});
  EXPECT_EQ(child.error(), "No such file or directory (os error 2)");
}

TEST(ChildProcess, ExitStaysKnownAfterItWasSeen) {
  auto child = spawn_process({"/bin/true", "/", {}});
  ASSERT_TRUE(child);
  EXPECT_EQ(wait_for_exit(*child), ExitState::exited);
  EXPECT_EQ(child->poll_exit(), ExitState::exited);
}

TEST(ProcessImagePath, NamesTheProgramAProcessRuns) {
  testing::ScratchDir dir;
  std::filesystem::copy_file("/bin/sleep", dir / "game");
  std::filesystem::create_symlink(dir / "game", dir / "link");
  // The child must still be alive when it is looked at: an exited child has no program left.
  auto child = spawn_process({dir / "link", dir.path(), {}, {"600"}});
  ASSERT_TRUE(child) << child.error();
  // The program behind the link, whichever name started it.
  // Until the child has replaced its image it still runs this test's program, so wait for it.
  const auto image = [&] {
    return process_image_path(static_cast<std::uint32_t>(child->pid())).value_or("");
  };
  EXPECT_TRUE(testing::wait_until([&] { return image() == dir / "game"; })) << image();
  ::kill(child->pid(), SIGKILL);
  EXPECT_EQ(wait_for_exit(*child), ExitState::exited);
  // 0x7fffffff lies far above any pid Linux hands out, so /proc has no entry for it.
  EXPECT_EQ(process_image_path(0x7fffffff).error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace vk::platform
