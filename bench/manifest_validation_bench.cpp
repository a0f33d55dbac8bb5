// Decoding and validation of a manifest with 100000 entries (99968 files, 32 removed): time,
// and the memory each way of decoding needs at its peak beyond the text it starts from, beside
// the text's own size; for the command line as the bridge takes it, end to end, counting the
// line itself. Usage: manifest_validation_bench [runs].
//
// Each memory figure comes from a child process forked for that one decoding: the peak resident
// size during the decoding (the kernel's high-water mark, reset just before) minus the resident
// size it started with.
#include <fmt/format.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "bench_support.h"
#include "game_updater/apply_update_command.h"
#include "game_updater/manifest.h"
#include "game_updater/manifest_text.h"
#include "host/bridge/line_writer.h"
#include "host/bridge/stdio_bridge.h"
#include "host/services/recording_desktop.h"
#include "host/services/settings_store.h"
#include "app_state/app_state.h"
#include "config/config.h"

using namespace vk;

namespace {

std::string manifest_text() {
  const std::string hash(64, 'a');
  const std::string url = "https://" + compiled_config().hosts.storage_host + "/varkhold-downloads/objects/" + hash;
  std::string text = fmt::format(
      R"({{"schemaVersion":1,"season":3,"platform":"{}","revision":"4.0.1","requiresNewGame":false,)"
      R"("identities":[{{"path":"Varkhold.exe","bytes":1,"sha256":"{}"}}],"files":[)",
      kSeasonPlatformWord, hash);
  for (int i = 0; i < 99968; ++i) {
    if (i > 0) text += ',';
    text += fmt::format(R"({{"path":"game/Kapitel {}/Szene_{}.rpyc","bytes":4096,"sha256":"{}","url":"{}","mode":420}})",
                        i / 1000, i, hash, url);
  }
  text += R"(],"removedFiles":[)";
  for (int i = 0; i < 32; ++i) {
    if (i > 0) text += ',';
    text += fmt::format(R"({{"path":"game/old/{}.rpyc","bytes":1,"sha256":"{}"}})", i, hash);
  }
  return text + "]}";
}

/// A figure from /proc/self/status, in KiB.
long status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

/// The peak memory, in bytes, that `work` adds to a process holding what this one holds.
double peak_added_bytes(const std::function<void()>& work) {
  int channel[2];
  if (::pipe(channel) != 0) std::abort();
  const pid_t child = ::fork();
  if (child == 0) {
    // Memory this process freed but kept would be reused without the resident size growing:
    // give it back first, so the work's own allocations are what is measured.
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";  // resets the high-water mark
    const long start = status_kib("VmRSS");
    work();
    const long added = status_kib("VmHWM") - start;
    (void)!::write(channel[1], &added, sizeof added);
    ::_exit(0);
  }
  ::close(channel[1]);
  long added = -1;
  (void)!::read(channel[0], &added, sizeof added);
  ::close(channel[0]);
  ::waitpid(child, nullptr, 0);
  return static_cast<double>(added) * 1024;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const std::string text = manifest_text();
  // The page sends the manifest inside a command line: {"id":…,"cmd":…,"args":{…,"manifest":…}}.
  const std::string command =
      R"({"id":7,"cmd":"apply_game_update","args":{"installationRoot":"/games","season":3,"operationId":"u","manifest":)" +
      text + "}}";
  const Season season = *find_season(3);
  const std::string& host = compiled_config().hosts.storage_host;

  auto through_document = [&] {
    auto decoded = decode_manifest(Json::parse(text));
    if (!decoded) std::abort();
    return std::move(*decoded);
  };
  auto from_text = [&] {
    auto decoded = decode_manifest_text(text);
    if (!decoded) std::abort();
    return std::move(*decoded);
  };
  // As the bridges do it: the headless bridge handles the line (read_request, its request
  // checks, the argument check) and hands apply_game_update its checked arguments. The command
  // here only looks at them and answers, so what is measured is taking the request, not the
  // update. Answers go to /dev/null.
  Registry registry;
  CommandSpec apply = apply_game_update_command();
  apply.runs = Runs::inline_call;
  apply.handler = Handler([](const CommandArgs& args, CommandContext&) -> Result<Json> {
    if (args.manifest().files.size() != 99968) std::abort();
    return nullptr;
  });
  registry.add(std::move(apply));
  // The bridge answers on standard output: that goes to /dev/null, the figures to a copy of it.
  FILE* report = ::fdopen(::dup(STDOUT_FILENO), "w");
  const int null_output = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (report == nullptr || null_output < 0 || ::dup2(null_output, STDOUT_FILENO) < 0) std::abort();
  ::close(null_output);
  LineWriter out;
  LineEventSink events(out);
  AppState state;
  Runtime runtime;
  RecordingDesktop desktop(events);
  SettingsStores stores([]() -> Result<std::filesystem::path> { return fail("no settings in a benchmark"); });
  CommandContext context{compiled_config(), state, runtime, events, desktop, stores, {}};
  StdioBridge bridge(registry, context, out);
  auto from_command = [&] { bridge.handle_line(command); };

  // Memory first, while this process holds nothing but the texts: a child could otherwise
  // reuse memory freed by the timed runs without its resident size growing.
  const double size = static_cast<double>(text.size());
  const double document_peak = peak_added_bytes([&] { (void)through_document(); });
  const double text_peak = peak_added_bytes([&] { (void)from_text(); });
  const double command_peak = peak_added_bytes([&] { (void)from_command(); });

  GameUpdateManifest manifest;
  const double document_time = bench::median_seconds(runs, [&] { manifest = through_document(); });
  const double text_time = bench::median_seconds(runs, [&] { manifest = from_text(); });
  const double validate = bench::median_seconds(runs, [&] {
    if (!validate_manifest(manifest, season, host)) std::abort();
  });

  constexpr double kMiB = 1 << 20;
  std::fprintf(report, "manifest: 100000 entries, %.1f MiB of JSON; times are medians of %d runs\n", size / kMiB, runs);
  std::fprintf(report, "  %-44s %6.3f s  peak +%6.1f MiB = %4.1f x the JSON\n", "decode_manifest_text (records while parsing)",
              text_time, text_peak / kMiB, text_peak / size);
  std::fprintf(report, "  %-44s %6.3f s  peak +%6.1f MiB = %4.1f x the JSON\n", "parse a document, then decode_manifest",
              document_time, document_peak / kMiB, document_peak / size);
  // The bridge holds the line it read while the request is taken, so it is counted too. (Reading
  // the line, before this, can need up to twice its size for a moment while the buffer grows.)
  const double line = static_cast<double>(command.size());
  std::fprintf(report, "  %-44s %8s  peak  %6.1f MiB = %4.1f x the JSON (the line %.1f MiB + %.1f MiB)\n",
              "a command line through the bridge, end to end", "", (line + command_peak) / kMiB,
              (line + command_peak) / size, line / kMiB, command_peak / kMiB);
  std::fprintf(report, "  %-44s %6.3f s\n", "validate_manifest", validate);
  return 0;
}
