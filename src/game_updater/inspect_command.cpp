/*
 * Registers inspect_game_update: the handler holds the activity gate shared, finds the season,
 * runs inspect_update on the blocking pool and turns the inspection into JSON.
 */
#include "game_updater/inspect_command.h"

#include "app_state/app_state.h"
#include "game_updater/blocked.h"
#include "game_updater/inspection.h"
#include "game_updater/manifest.h"
#include "seasons/seasons.h"

namespace vk {

namespace {

constexpr std::string_view kCommandName = "inspect_game_update";

Result<Json> inspect_game_update(const CommandArgs& args, CommandContext& context) {
  const GameUpdateManifest& manifest = args.manifest();
  // The hold lives in `activity` until the handler returns, so it covers the whole wait for the
  // pool's work.
  auto activity = VK_TRY(context.state.activity_gate.enter_shared());
  const Season season = VK_TRY(find_season(args.season()));
  const std::string root = args.string("installationRoot");
  const std::string trusted_host = context.config.hosts.storage_host;

  // File work never runs on a task thread: the blocking pool takes it.
  auto work = context.runtime.blocking.run(
      [&] { return inspect_update(root, season, manifest, trusted_host); });
  // Any exception raised while waiting for or converting the result becomes a generic blocked
  // answer instead of leaving the handler.
  try {
    return inspection_to_json(VK_TRY(work.get()));
  } catch (...) {
    return blocked("could not inspect update");
  }
}

}  // namespace

CommandSpec inspect_game_update_command() {
  return {std::string(kCommandName),
          Runs::task,
          {{"installationRoot", ArgKind::path}, {"season", ArgKind::season}, {"manifest", ArgKind::manifest}},
          Handler(inspect_game_update)};
}

}  // namespace vk
