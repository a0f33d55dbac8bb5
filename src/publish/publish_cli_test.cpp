// The program itself: help, usage errors and exit codes.

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "testing/scratch_dir.h"

namespace vk::publish {
namespace {

using testing::read_text;
using testing::ScratchDir;

// Holds the result of one run of the built program: its exit status and everything it printed.
struct ProgramRun {
  int exit_code;
  std::string output;  ///< standard output and standard error together
};

// Runs the built program through the shell with its path quoted and sends both output streams into
// one file in a scratch folder.
ProgramRun run_publish(const std::string& arguments) {
  ScratchDir scratch;
  const std::string command = "'" + (testing::build_dir() / "bin" / "varkhold-publish").string() + "' " + arguments +
                              " > '" + (scratch / "output").string() + "' 2>&1";
  const int status = std::system(command.c_str());
  // A run that ends by a signal rather than an exit is reported as -1, which no case expects.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(scratch / "output")};
}

// Each case gives the arguments, the expected exit code and a fragment that must appear in the
// combined output. Exit code 0 is help, 2 a usage error and 1 a failure of the work.
TEST(PublishProgram, AnswersHelpAndRefusesBadUsageWithExitCodeTwo) {
  struct Case {
    const char* arguments;
    int exit_code;
    const char* expected;
  };
  const Case cases[] = {
      {"--help", 0, "season archive     a season folder as the ZIP the launcher installs"},
      {"season archive --help", 0, "Usage: varkhold-publish season archive --season N"},
      {"game update --help", 0, "Protected paths (saves, persistent data, credentials"},
      {"launcher release --help", 0, "--secret-key KEY    minisign secret key to sign with"},
      {"", 2, "no verb given"},
      {"season unpack", 2, "unknown verb \"season unpack\""},
      {"season archive --season 3 --from x", 2, "--out is required"},
      {"season archive --season 3 --from x --out y --colour red", 2, "unknown option --colour"},
      {"season archive --season 7 --from x --out y", 2, "--season 7: This season is not supported yet"},
      {"game update --season 1 --from a --to b --revision r --url-base u --out o", 2, "--upload-dir is required"},
      {"season archive --season 3 --from /nonexistent/folder --out y.zip", 1,
       "varkhold-publish: /nonexistent/folder: No such file or directory"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = run_publish(c.arguments);
    // A failing check prints the arguments and the full output.
    EXPECT_EQ(run.exit_code, c.exit_code) << c.arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.arguments << "\n" << run.output;
  }
}

}  // namespace
}  // namespace vk::publish
