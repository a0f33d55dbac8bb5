// apply_game_update: finishes or undoes an interrupted update, plans with full hashing,
// downloads the missing content into the workspace's store, then replaces the season's files in
// one journalled transaction run as the download control's commit step.
#include <future>
#include <set>

#include "game_updater/apply_update_command.h"
#include "app_state/app_state.h"
#include "game_updater/blocked.h"
#include "game_updater/case_fold.h"
#include "game_updater/download_to_store.h"
#include "game_updater/manifest.h"
#include "game_updater/inspection.h"
#include "game_updater/known_digests.h"
#include "game_updater/recovery.h"
#include "game_updater/staged_content.h"
#include "game_updater/running_game_check.h"
#include "game_updater/targets.h"
#include "game_updater/transaction.h"
#include "game_updater/update_space.h"
#include "game_updater/workspace.h"
#include "commands/registry.h"
#include "seasons/seasons.h"
#include "platform/fs.h"

namespace vk {

namespace {

constexpr std::chrono::seconds kRequestTimeout{1800};

/// On a blocking worker: the season folder, a system-wide running-game test, the workspace, the
/// recovery of an interrupted update, and the plan with every base file hashed.
Result<UpdatePlan> prepare_update(const std::string& installation_root, const Season& season,
                                  const GameUpdateManifest& manifest, std::string_view trusted_host,
                                  const FileHasher& hasher) {
  const auto season_folder = VK_TRY(resolve_season_folder(installation_root, season));
  VK_TRY_VOID(check_game_not_running(season_folder));
  const auto workspace = VK_TRY(prepare_workspace(season_folder));
  const auto journal = VK_TRY(resolve_target(workspace, kJournalFileName, Missing::allowed));
  if (auto kind = platform::look_up(journal, platform::Links::follow); kind && *kind != platform::FileKind::missing) {
    VK_TRY_VOID(recover_pending_transaction(season_folder, workspace, season));
  }
  return plan_update(installation_root, season, manifest, Hashing::full, trusted_host, hasher);
}

/// The preparation's answer; a worker that ended abnormally is "could not prepare update".
Result<UpdatePlan> plan_of(std::future<Result<UpdatePlan>>& prepared) {
  try {
    return prepared.get();
  } catch (...) {
    return blocked("could not prepare update");
  }
}

/// The first entry of every content (digests compared in ASCII lower case), in plan order.
std::vector<UpdateFile> distinct_contents(const std::vector<UpdateFile>& files) {
  std::set<std::string> seen;
  std::vector<UpdateFile> distinct;
  for (const UpdateFile& file : files) {
    if (seen.insert(ascii_lower(file.sha256)).second) distinct.push_back(file);
  }
  return distinct;
}

Result<Json> apply_game_update(const CommandArgs& args, CommandContext& context) {
  const GameUpdateManifest& manifest = args.manifest();
  auto activity = VK_TRY(context.state.activity_gate.enter_exclusive());
  const Season season = VK_TRY(find_season(args.season()));
  const std::string_view trusted_host = context.config.hosts.storage_host;
  VK_TRY_VOID(validate_manifest(manifest, season, trusted_host));
  auto handle = VK_TRY(context.state.download_control.begin(args.optional_string("operationId")));
  const auto& operation_id = handle.operation_id();
  auto emit = [&](std::string_view phase, std::uint64_t received, std::uint64_t total, std::optional<double> percent) {
    (void)context.events.emit(kGameUpdateProgress, game_update_progress(operation_id, phase, received, total, percent));
  };
  emit("checking", 0, 0, std::nullopt);

  // Every file is hashed in full once, by the planning (base files) or by the store check (new
  // content); later checks of a file nobody has touched since are answered from memory.
  KnownDigests digests;
  const FileHasher hasher = [&digests](const std::filesystem::path& path) { return digests.hash(path); };
  const std::string installation_root = args.string("installationRoot");
  // The content already in the store is copied into the workspace while the planning runs
  // (see StagedContent); what the transaction does not use is deleted when the call ends.
  StagedContent staged;
  if (const auto season_folder = resolve_season_folder(installation_root, season)) {
    staged.start(*season_folder, manifest.files, digests);
  }
  auto prepared = context.runtime.blocking.run(
      [&] { return prepare_update(installation_root, season, manifest, trusted_host, hasher); });
  const UpdatePlan plan = VK_TRY(plan_of(prepared));
  staged.finish();
  const auto workspace = VK_TRY(prepare_workspace(plan.season_folder));
  auto client = net::HttpClient::create({.total_timeout = kRequestTimeout}, context.network);
  if (!client) return fail(std::string("Could not prepare game update transport"));

  UpdateDownloadProgress progress(context.events, operation_id, plan.download_bytes);
  const auto cache = workspace / kCacheFolderName;
  const auto downloads = distinct_contents(plan.files_to_download);
  VK_TRY_VOID(require_update_space(plan, cache, downloads, &staged));
  auto downloaded =
      download_all_to_store({*client, cache, trusted_host, progress, hasher, context.network.first_reconnect_wait},
                            downloads, handle.cancelled());
  if (!downloaded) return handle.finish<Json>(fail(std::move(downloaded).error()));
  if (handle.is_cancelled()) return fail(std::string(kDownloadCancelled));
  emit("verifying", progress.received(), plan.download_bytes, std::nullopt);

  VK_TRY_VOID(check_game_not_running(plan.season_folder));
  emit("installing", progress.received(), plan.download_bytes, std::nullopt);
  VK_TRY_VOID(handle.complete([&] { return install_transaction(plan, manifest, season, hasher, &staged); }));
  emit("complete", progress.received(), plan.download_bytes, 100.0);

  Json outcome = Json::object();
  outcome["revision"] = manifest.revision;
  outcome["updated_files"] = plan.changed_files;
  outcome["downloaded_bytes"] = progress.received();
  return outcome;
}

}  // namespace

CommandSpec apply_game_update_command() {
  return {"apply_game_update", Runs::task,
          {{"installationRoot", ArgKind::path},
           {"season", ArgKind::season},
           {"manifest", ArgKind::manifest},
           {"operationId", ArgKind::optional_string}},
          Handler(apply_game_update)};
}

}  // namespace vk
