// install_game: a downloaded season archive becomes an installed season folder. The command
// checks its arguments, then hands the whole installation to one blocking worker and waits.
#include <fmt/format.h>

#include <exception>

#include "app_state/app_state.h"
#include "commands/command_table.h"
#include "seasons/downloads_folder.h"
#include "commands/registry.h"
#include "library/season_installer.h"
#include "seasons/seasons.h"
#include "base/sha256.h"
#include "platform/utf8_path.h"

namespace vk {

namespace {

Result<Json> install_game(const CommandArgs& args, CommandContext& context) {
  // Held until the installation ends, so that no game or launcher update starts meanwhile.
  auto activity = VK_TRY(context.state.activity_gate.enter_shared());
  const Season season = VK_TRY(find_season(args.season()));
  const std::string expected_sha256 = args.string("expectedSha256");
  VK_TRY_VOID(parse_expected_sha256(expected_sha256));
  const auto data_dir = VK_TRY(context.app_data_dir());
  const auto installation_root = VK_TRY(checked_installation_root(args.string("installationRoot")));

  InstallRequest request{downloaded_archive(data_dir, season), installation_root, season, expected_sha256,
                         args.optional_string("operationId")};
  auto installation =
      context.runtime.blocking.run([&request, &events = context.events] { return install_season(request, events); });
  try {
    auto target = VK_TRY(installation.get());
    return platform::utf8_of(target);
  } catch (const std::exception& failure) {
    return fail(fmt::format("Installation task failed: {}", failure.what()));
  }
}

}  // namespace

void register_install_commands(Registry& registry) {
  registry.add({"install_game", Runs::task,
                {{"installationRoot", ArgKind::path},
                 {"season", ArgKind::season},
                 {"expectedSha256", ArgKind::string},
                 {"operationId", ArgKind::optional_string}},
                Handler(install_game)});
}

}  // namespace vk
