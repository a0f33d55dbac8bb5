// launch_game: starts an installed season's executable with the launcher's variables and answers
// once the start-up watch has seen a window of the game, the game end, or the time limit pass.
#include "library/launch_game.h"

#include <fmt/format.h>

#include <array>

#include "app_state/app_state.h"
#include "game_startup/startup_timing.h"
#include "commands/command_table.h"
#include "commands/registry.h"
#include "seasons/seasons.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace vk {

namespace {

constexpr std::string_view kJournalName = "journal.json";
constexpr std::array<std::string_view, 3> kLanguages = {"es", "en", "de"};
/// Removed from what the game inherits; only the first two are ever set again.
constexpr std::array<std::string_view, 4> kLauncherVariables = {
    "VK_LAUNCHER_MODE", "VK_LAUNCHER_LANGUAGE", "VK_LAUNCHER_READY_FILE", "VK_LAUNCHER_READY_NONCE"};

std::string_view variable_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

/// The language to pass on: only season 3 reads one, and only the three the game knows, matched
/// byte for byte. Other seasons ignore the argument without looking at it.
Result<std::optional<std::string>> launch_language(const Season& season, const std::optional<std::string>& language) {
  if (season.number != 3 || !language) return std::nullopt;
  for (std::string_view known : kLanguages) {
    if (*language == known) return language;
  }
  return fail(std::string(kUnsupportedLanguage));
}

/// An update that stopped half-way leaves its journal; the season's files may be half replaced
/// until the update is finished or rolled back. Any look-up error means there is none to see.
bool has_update_journal(const std::filesystem::path& folder) {
  const auto journal = platform::look_up(folder / kUpdateWorkspaceName / kJournalName, platform::Links::follow);
  return journal && *journal != platform::FileKind::missing;
}

Result<Json> launch_game(const CommandArgs& args, CommandContext& context) {
  auto activity = VK_TRY(context.state.activity_gate.enter_shared());
  const Season season = VK_TRY(find_season(args.season()));
  const auto language = VK_TRY(launch_language(season, args.optional_string("language")));
  const auto root = VK_TRY(checked_installation_root(args.string("installationRoot")));
  const auto folder = season_folder(root, season);
  const auto executable = season_executable(root, season);

  if (has_update_journal(folder)) return fail(std::string(kRecoveryRequired));
  const auto kind = platform::look_up(executable, platform::Links::follow);
  if (!kind || *kind != platform::FileKind::regular) {
    return fail(fmt::format("Season {} is not installed in this location", season.number));
  }
  const auto real_folder = platform::canonical_path(folder);
  if (!real_folder) return fail(fmt::format("Cannot access game directory: {}", real_folder.error()));
  const auto real_executable = platform::canonical_path(executable);
  if (!real_executable) return fail(fmt::format("Cannot access game executable: {}", real_executable.error()));
  // A season executable that is a link to a program elsewhere is not the season's game.
  if (real_executable->parent_path() != *real_folder) {
    return fail("Game executable points outside the installation folder");
  }

  auto child = platform::spawn_process({executable, folder, game_environment(platform::current_environment(), language),
                                        {}, context.game_streams});
  if (!child) return fail(fmt::format("Could not launch Varkhold: {}", child.error()));

  ActivityGate& gate = context.state.activity_gate;
  auto watch = context.runtime.blocking.run(
      [launched = LaunchedGame{GameProcess(std::move(*child)), std::move(activity)}, &gate,
       timing = startup_timing()]() mutable { return run_startup_watch(std::move(launched), gate, timing); });
  return startup_answer(std::move(watch), season.number);
}

}  // namespace

std::vector<std::string> game_environment(const std::vector<std::string>& inherited,
                                          std::optional<std::string_view> language) {
  std::vector<std::string> environment;
  environment.reserve(inherited.size() + 2);
  for (const std::string& entry : inherited) {
    const std::string_view name = variable_name(entry);
    if (std::find(kLauncherVariables.begin(), kLauncherVariables.end(), name) == kLauncherVariables.end()) {
      environment.push_back(entry);
    }
  }
  environment.emplace_back("VK_LAUNCHER_MODE=1");
  if (language) environment.push_back(fmt::format("VK_LAUNCHER_LANGUAGE={}", *language));
  return environment;
}

Result<Json> startup_answer(std::future<StartupOutcome> watch, unsigned season) {
  StartupOutcome outcome{};
  try {
    outcome = watch.get();
  } catch (...) {
    return fail(std::string(kStartupCheckFailed));
  }
  switch (outcome) {
    case StartupOutcome::window_shown:
      return fmt::format("Varkhold. Season {} launched.", season);
    case StartupOutcome::still_starting:
      return std::string(kGameStartTimeout);
    case StartupOutcome::exited:
      break;
  }
  return fail(std::string(kExitedBeforeWindow));
}

void register_launch_commands(Registry& registry) {
  registry.add({"launch_game", Runs::task,
                {{"installationRoot", ArgKind::path},
                 {"season", ArgKind::season},
                 {"language", ArgKind::optional_string}},
                Handler(launch_game)});
}

}  // namespace vk
