// download_game and cancel_game_download.
#include "lib/command_table.h"
#include "lib/registry.h"

namespace vk {

// Registers download_game through not_available with the full argument schema, and
// cancel_game_download with a working handler.
void register_download_commands(Registry& registry) {
  registry.add(not_available("download_game", Runs::task,
                             {{"season", ArgKind::season},
                              {"url", ArgKind::string},
                              {"expectedSha256", ArgKind::string},
                              {"operationId", ArgKind::optional_string}}));

  registry.add({"cancel_game_download", Runs::inline_call, {{"operationId", ArgKind::string}},
                Handler([](const CommandArgs& args, CommandContext& context) -> Result<Json> {
                  // Passes the operationId to the shared download control and returns its answer
                  // as the command's result.
                  return context.state.download_control.cancel(args.string("operationId"));
                })});
}

}  // namespace vk
