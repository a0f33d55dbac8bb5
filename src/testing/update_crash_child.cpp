// A test program that runs one apply_game_update in-process and can kill itself (SIGKILL, on
// Windows TerminateProcess: no clean-up of any kind) at a chosen file-system step of the update
// engine:
//
//   update_crash_child <data folder> <installation root> <manifest file> <stop> <trace file>
//
// <stop> is "none", "count:N" (the N-th fault point, counted from 1) or "step:NAME" (the first
// fault point of that name), optionally preceded by "fail:AFTER/STEP," to make the first step
// STEP after the step AFTER fail with EIO instead (the process goes on). Every fault point
// reached is appended to the trace file, one name a line, before the kill. The answer is printed as one JSON line: {"ok":…} or {"error":"…"}.
#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <string>

#include "game_updater/fault_point.h"
#include "testing/crash_child_runner.h"
#include "testing/scratch_dir.h"
#include "testing/test_context.h"

namespace {

/// Appends a line and hands it to the system at once, so that it survives the kill.
void append_line(std::FILE* file, std::string_view text) {
  std::string line(text);
  line += '\n';
  (void)std::fwrite(line.data(), 1, line.size(), file);
  (void)std::fflush(file);
}

/// Ends this process at once, as a crash or a power cut would: nothing is cleaned up.
[[noreturn]] void end_now() {
#ifdef _WIN32
  ::TerminateProcess(::GetCurrentProcess(), vk::testing::kEndedAtStopExitCode);
#else
  ::kill(::getpid(), SIGKILL);
#endif
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s DATA ROOT MANIFEST STOP TRACE\n", argv[0]);
    return 2;
  }
  std::string stop = argv[4];
  std::string fail_after;
  std::string fail_step;
  if (stop.starts_with("fail:")) {
    const auto slash = stop.find('/');
    const auto comma = stop.find(',');
    if (slash == std::string::npos) return 2;
    fail_after = stop.substr(5, slash - 5);
    fail_step = stop.substr(slash + 1, comma == std::string::npos ? std::string::npos : comma - slash - 1);
    stop = comma == std::string::npos ? "none" : stop.substr(comma + 1);
  }
  std::FILE* trace = std::fopen(argv[5], "ab");
  if (trace == nullptr) return 2;

  long stop_count = -1;
  std::string stop_step;
  if (stop.starts_with("count:")) stop_count = std::stol(stop.substr(6));
  if (stop.starts_with("step:")) stop_step = stop.substr(5);
  long reached = 0;
  bool after_seen = false;
  bool failed = false;
  vk::set_fault_hook([&](std::string_view step) {
    append_line(trace, step);
    ++reached;
    if (reached == stop_count || step == stop_step) end_now();
    if (step == fail_after) after_seen = true;
  });
  vk::set_error_hook([&](std::string_view step) {
    if (!after_seen || failed || step != fail_step) return 0;
    failed = true;
    return EIO;
  });

  vk::testing::TestContext t(argv[1]);
  auto manifest = vk::Json::parse(vk::testing::read_text(argv[3]));
  vk::Json args = {{"installationRoot", argv[2]}, {"season", 1}, {"manifest", manifest}};
  auto answer = t.call("apply_game_update", args);
  vk::Json line = vk::Json::object();
  if (answer) {
    line["ok"] = *answer;
  } else {
    line["error"] = answer.error();
  }
  std::printf("%s\n", line.dump().c_str());
  return answer ? 0 : 1;
}
