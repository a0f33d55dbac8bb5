// The window program under a real X server (the suite runs under Xvfb): the probe page calls
// commands through the real bridge and writes what it saw into its settings store; the tests
// read that file, drive the window with xdotool and look at it with xwininfo, xprop and import.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <stdexcept>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>
#include "game_updater/manifest.h"
#include "host/window/testdata/session_bus.h"
#include "seasons/file_digest.h"
#include "commands/registry.h"
#include "platform/process.h"
#include "testing/scratch_dir.h"
#include "testing/wait.h"
#include "testing/zip_writer.h"

namespace vk {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
// The store writes its files with keys in its own order; compare them regardless of order.
using Json = nlohmann::json;

/// Whether a program is on the PATH.
bool installed(const std::string& program) {
  return std::system(("command -v '" + program + "' >/dev/null 2>&1").c_str()) == 0;
}

/// Runs an outside program (with its arguments, through the shell) and answers its standard
/// output. A program that is not installed fails at once, and so does one that ends with a
/// non-zero status: a failure never reads as an empty answer that the next tool takes for an id.
std::expected<std::string, std::string> run_tool(const std::string& command) {
  const std::string program = command.substr(0, command.find(' '));
  if (!installed(program)) return std::unexpected("`" + program + "` is not installed (scripts/bootstrap installs it)");
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::unexpected("cannot start `" + command + "`");
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  const int status = ::pclose(pipe);
  if (status != 0) {
    return std::unexpected("`" + command + "` ended with status " +
                           std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : status));
  }
  return out;
}

/// A step the test cannot go on without: a failure is recorded and ends the test (Google Test
/// reports the exception and moves on to the next test).
std::string must_run(const std::string& command) {
  auto output = run_tool(command);
  if (!output) {
    ADD_FAILURE() << output.error();
    throw std::runtime_error(output.error());
  }
  return std::move(*output);
}

/// A JSON file as it is now, or null while it is missing or half there.
Json read_json(const fs::path& path) {
  std::ifstream in(path);
  if (!in) return nullptr;
  Json value = Json::parse(in, nullptr, false);
  return value.is_discarded() ? Json(nullptr) : value;
}

/// The probe program, started with the test's folders; its console output goes to a file.
class Launcher {
 public:
  Launcher(const std::map<std::string, std::string>& environment, const fs::path& console) {
    std::map<std::string, std::string> env;
    for (const std::string& entry : platform::current_environment()) {
      const auto eq = entry.find('=');
      env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [key, value] : environment) env[key] = value;
    std::vector<std::string> entries;
    for (const auto& [key, value] : env) entries.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);

    const std::string program = (testing::build_dir() / "bin" / "varkhold-launcher-probe").string();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, console.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    EXPECT_EQ(::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Launcher() {
    if (m_pid > 0 && !m_exit) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  pid_t pid() const { return m_pid; }

  /// The exit code, or nullopt while it still runs after the time-out (-signal when killed).
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = 15s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!m_exit && std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        break;
      }
      std::this_thread::sleep_for(50ms);
    }
    return m_exit;
  }

  void kill_now() {
    ::kill(m_pid, SIGKILL);
    wait_exit();
  }

 private:
  pid_t m_pid = -1;
  std::optional<int> m_exit;
};

class LauncherWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under an X server (xvfb-run)";
    for (const char* program : {"xdotool", "xwininfo", "xprop", "import"}) {
      ASSERT_TRUE(installed(program)) << "`" << program << "` is not installed (scripts/bootstrap installs it)";
    }
    // The desktop's default handler for web links is a recorder, so nothing really opens and
    // the test sees what the launcher handed on.
    const fs::path recorder = dir / "open-url";
    testing::write_text(recorder, "#!/bin/sh\necho \"$1\" >> '" + opened.string() + "'\n");
    fs::permissions(recorder, fs::perms::owner_all);
    testing::write_text(dir / "data" / "applications" / "vk-recorder.desktop",
                        "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder.string() +
                            " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
    testing::write_text(dir / "config" / "mimeapps.list",
                        "[Default Applications]\nx-scheme-handler/http=vk-recorder.desktop\n"
                        "x-scheme-handler/https=vk-recorder.desktop\n");
  }

  std::unique_ptr<Launcher> start(std::map<std::string, std::string> environment = {}) {
    fs::remove(results);
    environment.insert({{"XDG_DATA_HOME", (dir / "data").string()},
                        {"XDG_CONFIG_HOME", (dir / "config").string()},
                        {"XDG_CACHE_HOME", (dir / "cache").string()},
                        {"HOME", (dir / "home").string()}});
    return std::make_unique<Launcher>(environment, console);
  }

  /// The probe's results once it wrote `key`; fails the test after a time-out.
  Json wait_for(const std::string& key, std::chrono::milliseconds timeout = 60s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      Json now = read_json(results);
      if (now.is_object() && now.contains(key)) return now;
      std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "the probe page never wrote " << key << "; it wrote: " << read_json(results).dump();
    return Json::object();
  }

  /// The X window id of the launcher's main window; ends the test when no such window appears.
  std::string window_of(const Launcher& launcher) {
    const std::string search = "xdotool search --onlyvisible --pid " + std::to_string(launcher.pid()) +
                               " --name '^Varkhold Launcher$' 2>/dev/null";
    std::expected<std::string, std::string> found;
    // xdotool ends with status 1 while it finds nothing; keep looking until the window shows.
    testing::wait_until([&] { return (found = run_tool(search)) && !found->empty(); });
    if (!found || found->empty()) {
      ADD_FAILURE() << "the launcher's window never appeared: " << (found ? "xdotool found nothing" : found.error());
      throw std::runtime_error("no window");
    }
    return found->substr(0, found->find('\n'));
  }

  std::pair<int, int> size_of(const std::string& window) {
    const std::string info = must_run("xwininfo -id " + window);
    auto field = [&](const std::string& name) {
      const auto at = info.find(name);
      return at == std::string::npos ? -1 : std::stoi(info.substr(at + name.size()));
    };
    return {field("Width: "), field("Height: ")};
  }

  void click(const std::string& window, int x, int y, const std::string& modifier = "") {
    std::string command = "xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y);
    if (!modifier.empty()) command += " keydown " + modifier;
    command += " click 1";
    if (!modifier.empty()) command += " keyup " + modifier;
    must_run(command);
  }

  std::vector<std::string> opened_urls() {
    std::vector<std::string> lines;
    std::ifstream in(opened);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  testing::ScratchDir dir;
  fs::path app_data = dir / "data" / "com.varkhold.launcher";
  fs::path results = app_data / "host-probe.json";
  fs::path opened = dir / "opened.txt";
  fs::path console = dir / "console.txt";
};

TEST_F(LauncherWindow, ShowsThePageAtItsSizeKeepsItsMinimumAndEndsWhenClosed) {
  auto launcher = start();
  Json probe = wait_for("ready");
  EXPECT_EQ(probe["platform"], Json({{"platform", "linux"}, {"architecture", "x86_64"}}));
  EXPECT_EQ(probe["window"]["title"], "Varkhold Launcher");
  EXPECT_EQ(probe["window"]["innerSize"], Json({{"width", 1100}, {"height", 700}}));
  EXPECT_EQ(probe["location"], "varkhold://app/index.html");

  const std::string window = window_of(*launcher);
  EXPECT_EQ(size_of(window), std::make_pair(1100, 700));
  std::this_thread::sleep_for(1s);  // the frames and the image paint after the probe's last note
  const char* shots = std::getenv("VARKHOLD_SCREENSHOT_DIR");
  const fs::path shot = fs::path(shots ? shots : testing::build_dir().string()) / "launcher-window.png";
  must_run("import -window " + window + " '" + shot.string() + "'");
  EXPECT_TRUE(fs::exists(shot) && fs::file_size(shot) > 1000) << shot;

  EXPECT_NE(must_run("xprop -id " + window + " WM_NORMAL_HINTS").find("minimum size: 800 by 600"), std::string::npos);
  must_run("xdotool windowsize " + window + " 500 400");
  std::this_thread::sleep_for(500ms);
  const auto [width, height] = size_of(window);
  EXPECT_GE(width, 800);
  EXPECT_GE(height, 600);

  // Closed while a command still waits for the player (an open confirmation box).
  click(window, 50, 540);
  EXPECT_EQ(launcher->wait_exit(), 0);
  EXPECT_EQ(testing::read_text(console), "") << "nothing on the console in normal use";
}

TEST_F(LauncherWindow, AFatalErrorAtStartEndsWithANonZeroCode) {
  auto launcher = start({{"DISPLAY", ":9999"}, {"WAYLAND_DISPLAY", ""}});
  EXPECT_EQ(launcher->wait_exit(), 1);
  EXPECT_EQ(testing::read_text(console), "varkhold-launcher: cannot open the display\n");
}

TEST_F(LauncherWindow, PolicyRefusesUnlistedHostsAndAdmitsTheWebBuildFrames) {
  auto launcher = start();
  Json probe = wait_for("violations");
  // Exactly the three loads from the unlisted host were refused; the frames of the three
  // season web builds were not, and the module script, style sheet and image of the page's own
  // origin loaded (the probe would not have run otherwise).
  EXPECT_EQ(probe["violations"], Json::parse(R"([
    {"directive": "script-src-elem", "uri": "http://unlisted.example.test:8/probe.js"},
    {"directive": "img-src", "uri": "http://unlisted.example.test:8/probe.png"},
    {"directive": "frame-src", "uri": "http://unlisted.example.test:8"}])"));
}

TEST_F(LauncherWindow, RefusesOperationsOutsideThePermissions) {
  auto launcher = start();
  Json probe = wait_for("refused");
  EXPECT_EQ(probe["refused"]["resize"]["error"], "Not allowed: `window.set_size` is outside the main window's permissions");
  EXPECT_EQ(probe["refused"]["newWindow"]["error"],
            "Not allowed: `webview.create_window` is outside the main window's permissions");
  EXPECT_EQ(probe["refused"]["fileLink"]["error"], "Links with the scheme `file` cannot be opened");
  EXPECT_EQ(probe["refused"]["unknown"]["error"], "Unknown command `no_such_command`");
}

TEST_F(LauncherWindow, AnUpdateManifestFromThePageReachesTheCommandAndAFaultyOneIsRefused) {
  auto launcher = start();
  Json probe = wait_for("manifest");
  EXPECT_EQ(probe["manifest"]["wellFormed"]["error"], "Game update blocked: installation folder is missing");
  EXPECT_EQ(probe["manifest"]["faulty"]["error"],
            invalid_arguments_error("inspect_game_update", decode_manifest(Json{{"schemaVersion", 1}}).error()));
}

TEST_F(LauncherWindow, LinksForANewWindowGoToTheDesktopAndNeverIntoTheWindow) {
  auto launcher = start();
  wait_for("ready");
  const std::string window = window_of(*launcher);
  click(window, 50, 40);           // target="_blank"
  click(window, 50, 140);          // window.open from a click
  click(window, 50, 240, "ctrl");  // Ctrl-click on an ordinary link
  click(window, 50, 260, "shift"); // Shift-click on the same link
  click(window, 50, 340);          // an ordinary link away from the page's origin: stays put
  std::this_thread::sleep_for(1s);
  click(window, 50, 140);
  Json probe = wait_for("clicked-plain-link");
  for (int i = 0; i < 50 && opened_urls().size() < 5; ++i) std::this_thread::sleep_for(100ms);

  EXPECT_EQ(opened_urls(), (std::vector<std::string>{"https://blank.example.test/news", "https://opened.example.test/window",
                                                     "https://modified.example.test/help",
                                                     "https://modified.example.test/help",
                                                     "https://opened.example.test/window"}));
  probe = read_json(results);
  EXPECT_EQ(probe["clicked-open-button"], "varkhold://app/index.html") << "the page is still the launcher's own";
  EXPECT_EQ(must_run("xdotool search --onlyvisible --pid " + std::to_string(launcher->pid()) + " --name . | wc -l"), "1\n");
}

TEST_F(LauncherWindow, SettingsAndPageStorageSurviveARestartAndAKillDuringSave) {
  for (int run = 1; run <= 2; ++run) {
    auto launcher = start();
    EXPECT_EQ(wait_for("ready")["starts"], Json({{"settings", run}, {"localStorage", run}}));
    click(window_of(*launcher), 50, 440);
    EXPECT_EQ(launcher->wait_exit(), 0);
  }

  // Killed while saving a 2 MB file over and over: the file on disk is always one whole save.
  testing::write_text(app_data / "probe-control.json", R"({"mode":"hammer"})");
  {
    auto launcher = start();
    wait_for("ready");
    std::this_thread::sleep_for(1500ms);
    launcher->kill_now();
  }
  const Json big = read_json(app_data / "probe-big.json");
  ASSERT_TRUE(big.is_object()) << "a half-written settings file";
  EXPECT_GE(big["round"].get<int>(), 1);
  EXPECT_EQ(big["filler"].get<std::string>().size(), 2'000'000u + big["round"].get<std::size_t>());

  testing::write_text(app_data / "probe-control.json", R"({"mode":"normal"})");
  auto launcher = start();
  EXPECT_EQ(wait_for("ready")["starts"]["settings"], 4);
}

TEST_F(LauncherWindow, ShowsTheProgressOfAnInstallationInTheDockAndClearsItAtTheEnd) {
  testing::PrivateBus bus;
  testing::DockListener dock(bus.address());
  const fs::path archive = app_data / "downloads" / "varkhold-season-2.zip";
  fs::create_directories(archive.parent_path());
  std::string data(6'000'000, '\0');
  std::uint32_t x = 1;
  for (char& c : data) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  testing::write_zip(archive, {testing::ZipTestEntry::file("Varkhold_Season_2.exe", "#!/bin/sh\n", 0100755),
                               testing::ZipTestEntry::file("game/archive.rpa", data)});
  const Json install = {{"installationRoot", (dir / "games").string()},
                        {"season", 2},
                        {"expectedSha256", *sha256_file(archive)},
                        {"operationId", "dock-1"}};
  testing::write_text(app_data / "probe-control.json", Json({{"mode", "install"}, {"install", install}}).dump());

  auto launcher = start({{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
  EXPECT_EQ(wait_for("installed")["installed"], Json({{"ok", (dir / "games" / "Season 2").string()}}));
  const bool cleared = testing::wait_until([&] {
    g_main_context_iteration(nullptr, FALSE);
    return dock.count() > 0 && !dock.seen().back().visible;
  });
  ASSERT_TRUE(cleared) << "the dock was never told that the work ended";
  const auto seen = dock.seen();
  EXPECT_TRUE(seen.front().visible);
  for (const auto& s : seen) EXPECT_EQ(s.app_uri, "application://varkhold-launcher.desktop");
}

}  // namespace
}  // namespace vk
