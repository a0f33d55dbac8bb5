// The five launcher self-update commands. Only the updater's codes reach the page: the
// release channel's own failure texts are dropped here on purpose, since they describe servers
// and files the player cannot act on.
#include <limits>

#include "app_state/app_state.h"
#include "launcher_updater/launcher_updater.h"
#include "launcher_updater/release_channel.h"
#include "launcher_updater/rolled_back.h"
#include "commands/command_table.h"
#include "commands/registry.h"

namespace vk {

namespace {

// Passed as the request timeout to every ReleaseChannel this file opens.
constexpr std::chrono::seconds kChannelRequestTimeout{30};
// The phase name carried by every progress event; the tests see it as "downloading".
constexpr std::string_view kDownloading = "downloading";

// Every command except info and discard checks this first, so an unconfigured build answers
// kUpdaterNotConfigured before it touches the updater state or the network.
Result<void> require_configured(const CommandContext& context) {
  if (!updater_configured(context.config.updater)) return fail(std::string(kUpdaterNotConfigured));
  return {};
}

const std::string& running_version(const CommandContext& context) { return context.config.identity.version; }

// Each command opens a fresh channel; nothing from the channel is kept between commands.
Result<ReleaseChannel> open_channel(const CommandContext& context) {
  return ReleaseChannel::create(context.config.updater, kChannelRequestTimeout, context.network);
}

// "notes" is added only when the release has notes. "did_not_start" is added only when the app
// data folder is known and the rolled-back memory names this release.
Json offered(const UpdateRecord& update, const CommandContext& context) {
  Json answer = Json::object();
  answer["available"] = true;
  answer["version"] = update.version;
  if (update.notes) answer["notes"] = *update.notes;
  // A release the installer rolled back: the page does not install it on its own again.
  const auto app_data = context.app_data_dir();
  if (app_data && did_not_start_last_time(*app_data, running_version(context), update.version)) {
    answer["did_not_start"] = true;
  }
  return answer;
}

// Never fails and reads no updater state; "development" and "requires_system_authorization" are
// always false.
Result<Json> launcher_update_info(const CommandArgs&, CommandContext& context) {
  Json info = Json::object();
  info["version"] = running_version(context);
  info["development"] = false;
  info["configured"] = updater_configured(context.config.updater);
  info["requires_system_authorization"] = false;
  return info;
}

Result<Json> check_launcher_update(const CommandArgs&, CommandContext& context) {
  VK_TRY_VOID(require_configured(context));
  // `take` returns a lease on the updater content. While one command holds it, the others get
  // take's failure (UPDATER_BUSY in the tests).
  auto lease = VK_TRY(context.state.launcher_updater.take(UpdaterOperation::check));
  // A downloaded release is offered again from memory without asking the channel. It is stored
  // back so its installer bytes stay.
  if (auto* downloaded = std::get_if<UpdateDownloaded>(&lease.content())) {
    Json answer = offered(downloaded->update, context);
    lease.store(std::move(*downloaded));
    return answer;
  }
  // From here on the previous content is dropped; a failure leaves the state idle.
  const auto channel = open_channel(context);
  if (!channel) return fail(std::string(kUpdaterCheckFailed));
  auto found = channel->check(running_version(context));
  if (!found) return fail(std::string(kUpdaterCheckFailed));
  // An empty optional means the channel has nothing newer; the state becomes idle.
  if (!*found) {
    lease.store(UpdaterIdle{});
    return Json{{"available", false}};
  }
  UpdateRecord update = std::move(**found);
  // A release that is not acceptable against the running version fails the check, and the unstored
  // lease leaves the state idle.
  if (!is_acceptable(running_version(context), update)) return fail(std::string(kUpdaterCheckFailed));
  // The download timeout comes from this constant and not from the channel's answer.
  update.download_timeout_seconds = kInstallerDownloadTimeoutSeconds;
  if (update.notes) update.notes = cut_to_scalar_values(*update.notes, kMaxNotesLength);
  Json answer = offered(update, context);
  lease.store(UpdateAvailable{std::move(update)});
  return answer;
}

/// Counts received bytes and reports whole-percent changes while the installer arrives.
class DownloadProgress {
 public:
  explicit DownloadProgress(EventSink& events) : m_events(events) {}

  // `room` caps the sum at the uint64 maximum instead of wrapping: with m_downloaded at max−10, a
  // chunk of 100 adds only 10. The total is replaced on every chunk, and an event goes out only
  // when `m_percent.next` gives a percent.
  void chunk(std::uint64_t length, std::optional<std::uint64_t> total) {
    const auto room = std::numeric_limits<std::uint64_t>::max() - m_downloaded;
    m_downloaded += std::min(length, room);
    m_total = total;
    if (auto percent = m_percent.next(m_downloaded, total)) {
      (void)m_events.emit(kLauncherUpdateProgress, launcher_update_progress(kDownloading, m_downloaded, total, *percent));
    }
  }

  // Always reports 100 with the last known total, even if no chunk event went out before.
  void finished() {
    (void)m_events.emit(kLauncherUpdateProgress, launcher_update_progress(kDownloading, m_downloaded, m_total, 100.0));
  }

 private:
  EventSink& m_events;
  std::uint64_t m_downloaded = 0;
  std::optional<std::uint64_t> m_total;
  PercentReporter m_percent;
};

Result<Json> download_launcher_update(const CommandArgs&, CommandContext& context) {
  VK_TRY_VOID(require_configured(context));
  auto lease = VK_TRY(context.state.launcher_updater.take(UpdaterOperation::download));
  // Idle means no check has offered anything, so there is nothing to download.
  if (std::holds_alternative<UpdaterIdle>(lease.content())) return fail(std::string(kUpdaterNoUpdate));
  // An already downloaded release answers at once without a second fetch; the test sees a single
  // installer request.
  if (auto* downloaded = std::get_if<UpdateDownloaded>(&lease.content())) {
    lease.store(std::move(*downloaded));
    return nullptr;
  }
  UpdateRecord update = std::get<UpdateAvailable>(std::move(lease.content())).update;
  // A release no longer newer than the running launcher is refused. Since nothing is stored, the
  // state becomes idle and a later download answers kUpdaterNoUpdate.
  if (!is_acceptable(running_version(context), update)) return fail(std::string(kUpdaterDownloadFailed));

  (void)context.events.emit(kLauncherUpdateProgress,
                            launcher_update_progress(kDownloading, 0, std::nullopt, std::nullopt));
  DownloadProgress progress(context.events);
  const auto channel = open_channel(context);
  // Starts out failed, so a channel that cannot be opened goes down the same path as a failed
  // download.
  Result<std::string> installer = fail("");
  if (channel) {
    // The callback runs once for each received chunk; `progress` is captured by reference and
    // outlives the download call.
    installer = channel->download(update, [&](std::uint64_t length, std::optional<std::uint64_t> total) {
      progress.chunk(length, total);
    });
  }
  if (!installer) {
    // The release is still worth offering; the page may try the download again.
    lease.store(UpdateAvailable{std::move(update)});
    return fail(std::string(kUpdaterDownloadFailed));
  }
  // 100 percent is reported only after a successful download.
  progress.finished();
  lease.store(UpdateDownloaded{std::move(update), std::move(*installer)});
  return nullptr;
}

Result<Json> install_launcher_update(const CommandArgs&, CommandContext& context) {
  VK_TRY_VOID(require_configured(context));
  auto lease = VK_TRY(context.state.launcher_updater.take(UpdaterOperation::install));
  // Any content other than a download is stored back unchanged, so an offer survives an early
  // install request.
  auto* downloaded = std::get_if<UpdateDownloaded>(&lease.content());
  if (downloaded == nullptr) {
    lease.store(std::move(lease.content()));
    return fail(std::string(kUpdaterNotDownloaded));
  }
  // A release that stopped being newer than the running launcher is dropped with its bytes.
  if (!is_acceptable(running_version(context), downloaded->update)) return fail(std::string(kUpdaterInstallFailed));

  // Fails while season downloads or a game are running (UPDATER_GAME_BUSY in the tests); the
  // downloaded bytes are stored back for a later try.
  auto exclusive = context.state.activity_gate.enter_exclusive();
  if (!exclusive) {
    lease.store(std::move(*downloaded));
    return fail(std::move(exclusive).error());
  }

  const auto channel = open_channel(context);
  Result<void> installed = fail("");
  // The install runs on the blocking pool while this task waits on get(). `downloaded` points into
  // the lease's content, which stays alive through the wait.
  try {
    installed = context.runtime.blocking
                    .run([&]() -> Result<void> {
                      if (!channel) return fail(channel.error());
                      return channel->install(downloaded->update, downloaded->installer);
                    })
                    .get();
  } catch (...) {
    // The worker itself failed: the bytes go with the lease, the state becomes idle.
    return fail(std::string(kUpdaterInstallFailed));
  }
  // A failed install keeps the bytes, so a later try installs without downloading again.
  if (!installed) {
    lease.store(std::move(*downloaded));
    return fail(std::string(kUpdaterInstallFailed));
  }
  // An installer that returns instead of taking over has done its work: start the new launcher.
  lease.store(UpdaterIdle{});
  (void)channel->restart();
  return nullptr;
}

// Has no configuration check; a failure from discard, such as a busy updater, is returned as it
// is.
Result<Json> discard_launcher_update(const CommandArgs&, CommandContext& context) {
  VK_TRY_VOID(context.state.launcher_updater.discard());
  return nullptr;
}

}  // namespace

void register_launcher_update_commands(Registry& registry) {
  // Info and discard are registered as inline calls; check, download and install, which reach the
  // network or wait on the installer, are registered as tasks.
  registry.add({"launcher_update_info", Runs::inline_call, {}, Handler(launcher_update_info)});
  registry.add({"check_launcher_update", Runs::task, {}, Handler(check_launcher_update)});
  registry.add({"download_launcher_update", Runs::task, {}, Handler(download_launcher_update)});
  registry.add({"install_launcher_update", Runs::task, {}, Handler(install_launcher_update)});
  registry.add({"discard_launcher_update", Runs::inline_call, {}, Handler(discard_launcher_update)});
}

}  // namespace vk
