// launcher_platform, is_game_installed and the two commands that exist only for the Android
// build of the same interface.
#include "game_updater/pending_update_probe.h"
#include "commands/command_table.h"
#include "commands/registry.h"
#include "seasons/seasons.h"
#include "platform/fs.h"

namespace vk {

namespace {

constexpr std::string_view kAndroidOnly = "This command is only available on Android.";

Json platform_identity() {
  Json answer = Json::object();
  // The same word the seasons' update manifests, receipts and journals carry.
  answer["platform"] = kSeasonPlatformWord;
  answer["architecture"] = "x86_64";
  return answer;
}

/// Installed means: a well-formed unfinished update sits in the season folder (so the update
/// engine can finish or undo it), or the executable is a regular file (links followed).
/// File-system errors only ever mean "no".
bool is_installed(const std::filesystem::path& root, const Season& season) {
  const auto folder = season_folder(root, season);
  if (probe_pending_update(folder, season)) return true;
  auto kind = platform::look_up(season_executable(root, season), platform::Links::follow);
  return kind && *kind == platform::FileKind::regular;
}

}  // namespace

void register_catalogue_commands(Registry& registry) {
  registry.add({"launcher_platform", Runs::inline_call, {},
                Handler([](const CommandArgs&, CommandContext&) -> Result<Json> { return platform_identity(); })});

  registry.add({"is_game_installed", Runs::task, {{"installationRoot", ArgKind::path}, {"season", ArgKind::season}},
                Handler([](const CommandArgs& args, CommandContext&) -> Result<Json> {
                  auto season = find_season(args.season());
                  if (!season) return false;
                  auto root = VK_TRY(checked_installation_root(args.string("installationRoot")));
                  return is_installed(root, *season);
                })});

  registry.add({"android_request_exit", Runs::task, {},
                Handler([](const CommandArgs&, CommandContext&) -> Result<Json> {
                  return fail(std::string(kAndroidOnly));
                })});

  registry.add({"android_set_game_mode", Runs::task, {{"active", ArgKind::boolean}},
                Handler([](const CommandArgs&, CommandContext&) -> Result<Json> {
                  return fail(std::string(kAndroidOnly));
                })});
}

}  // namespace vk
