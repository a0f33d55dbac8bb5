// varkhold-bridge: the launcher's commands and services without a window, one JSON request
// per line on standard input, one JSON answer or event per line on standard output.
#include <iostream>

#include "host/bridge/line_writer.h"
#include "host/bridge/stdio_bridge.h"
#include "host/services/recording_desktop.h"
#include "host/services/settings_store.h"
#include "host/version_option.h"
#include "app_state/app_state.h"
#include "config/config.h"
#include "commands/registry.h"
#include "platform/standard_output.h"
#include "platform/user_folders.h"

int main(int argc, char** argv) {
  using namespace vk;
  if (print_version_if_asked(argc, argv)) return 0;
  platform::use_standard_streams_for_bytes();
  std::ios::sync_with_stdio(false);

  // Declared first so it outlives every task that refers to its table.
  Registry registry = make_registry();
  const Config& config = compiled_config();
  LineWriter out;
  LineEventSink events(out);
  AppState state;
  Runtime runtime;
  RecordingDesktop desktop(events);
  SettingsStores stores([&config] { return platform::app_data_dir(config.identity.identifier); });
  CommandContext context{config, state, runtime, events, desktop, stores, network_overrides_from_environment()};
  // Standard input and output carry the protocol: a game that read or printed would corrupt it.
  context.game_streams = platform::StandardStreams::discarded;

  registry.add({"bridge.queue_dialog_answer", Runs::inline_call, {{"value", ArgKind::any}},
                Handler([&desktop](const CommandArgs& args, CommandContext&) -> Result<Json> {
                  desktop.queue_dialog_answer(args.value("value"));
                  return nullptr;
                })});

  StdioBridge bridge(registry, context, out);
  bridge.run(std::cin);
  return 0;
}
