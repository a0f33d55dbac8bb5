// varkhold-publish: the studio's command for what the launcher consumes. Every output is held
// to the launcher's own checks before it takes its final name.

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "config/config.h"
#include "seasons/seasons.h"
#include "launcher_updater/release_channel.h"
#include "platform/fs.h"
#include "publish/game_update.h"
#include "publish/launcher_release.h"
#include "publish/pending_file.h"
#include "publish/progress_meter.h"
#include "publish/season_archive.h"

namespace {

using namespace vk;
using namespace vk::publish;

// Printed for "--help" as the first argument, and as the hint when no verb is given or the verb is
// unknown. Its verb lines match the three entries of main's verb table.
constexpr std::string_view kOverview = R"(Usage: varkhold-publish <verb> [options]

Makes what the Varkhold launcher downloads, checked by the launcher's own rules:

  season archive     a season folder as the ZIP the launcher installs
  game update        the update manifest from one build of a season to the next
  launcher release   the signed release channel document for a launcher installer

"varkhold-publish <verb> --help" describes each verb.
)";

// Printed when "--help" or "-h" appears anywhere after "season archive".
constexpr std::string_view kSeasonArchiveHelp = R"(Usage: varkhold-publish season archive --season N --from FOLDER --out FILE.zip
                                      [--url URL] [--record FILE.json] [--progress MODE]

Writes the season folder FOLDER (the season's executable at its top) as a ZIP archive the
launcher installs: files and folders in name order, Unix modes kept, deflated or stored, no
links. The folder is refused, naming the file and the rule, when a name is one the installer
refuses, it holds a link, more than 100000 entries or more than 20 GiB, or the executable is
missing; the written archive passes the installer's own checks before it takes its name.

Prints the record the download function hands out (sha256, file_size_bytes, platform, and
download_url when --url is given) and writes it to --record when given.

  --season N        season number (1 to 3)
  --from FOLDER     the season folder
  --out FILE        the archive to write
  --url URL         where the archive will be served: https on the launcher's storage host,
                    below /varkhold-downloads/
  --record FILE     also write the record there
  --progress MODE   auto (default: a bar on a terminal, plain lines otherwise), bar, plain, none
)";

// --requires-new-game is the only switch described here; it matches the flags main gives this
// verb.
constexpr std::string_view kGameUpdateHelp = R"(Usage: varkhold-publish game update --season N --from OLD --to NEW --revision R
                                   --url-base URL --out MANIFEST.json --upload-dir FOLDER
                                   [--requires-new-game] [--progress MODE]

Compares the build players have (OLD) with the next one (NEW) and writes the update manifest
that takes the one to the other, and the content files to upload, named by their SHA-256.

  files          new and changed files (and files that became or stopped being executable),
                 with mode 493 or 420
  removedFiles   files of OLD that NEW lacks
  identities     the season executable and the largest files the update keeps (32 at most),
                 so the update only applies to exactly OLD

Protected paths (saves, persistent data, credentials, keys, device names and the rest of the
launcher's path rule) and sealed cache files are never put in the manifest; the command lists
each one it left out and why. The manifest passes the launcher's validation before it is
written.

  --season N          season number (1 to 3)
  --from OLD          the previous build's folder
  --to NEW            the new build's folder
  --revision R        the revision the season has afterwards (A-Z a-z 0-9 - . _)
  --requires-new-game players must start a new game after the update
  --url-base URL      where FOLDER's files are served, ending in "/": https on the launcher's
                      storage host, below /varkhold-downloads/
  --out FILE          the manifest to write
  --upload-dir FOLDER the folder of content files to upload to --url-base
  --progress MODE     auto, bar, plain, none
)";

// The adjacent literals join into one string that holds the placeholder "%PLATFORM%".
// launcher_release_help replaces it with this build's platform key, so the printed default is the
// one launcher_release uses.
constexpr std::string_view kLauncherReleaseHelp = R"(Usage: varkhold-publish launcher release --version V --installer FILE --url URL --out FILE.json
                                        (--secret-key KEY [--password-file FILE] |
                                         --signature FILE.minisig --public-key KEY.pub)
                                        [--platform KEY] [--notes-file FILE] [--date DATE]

Writes the release channel document that offers the installer FILE to launchers of one
platform. The installer is signed with a minisign secret key (unencrypted keys, and keys
encrypted with a password given in --password-file), or a signature made elsewhere is checked
against the public key. The trusted comment is "varkhold-launcher V PLATFORM". Before the
document is written it is read back as the updater reads it and held to its acceptance: a
semantic version, an https download URL without user, password or fragment, and a signature
that verifies.

  --version V         the release's semantic version
  --installer FILE    the installer players download
  --url URL           where the installer will be served
  --platform KEY      linux-x86_64 or windows-x86_64 (default: this build's, )" "%PLATFORM%" R"()
  --notes-file FILE   release notes (UTF-8 text)
  --date DATE         publication time (default: now, e.g. 2026-12-01T12:00:00Z)
  --secret-key KEY    minisign secret key to sign with
  --password-file F   the key's password (first line), for an encrypted key
  --signature FILE    a minisign signature of the installer made elsewhere
  --public-key FILE   the minisign public key that must verify the signature
  --out FILE          the channel document to write (e.g. latest.json)
)";

// Maps each option name, without the leading "--", to its value; switches map to an empty string.
// A repeated name keeps its last value.
class Options {
 public:
  /// Reads "--name value" pairs and "--flag" switches; `flags` lists the switches.
  static std::optional<Options> parse(const std::vector<std::string_view>& args, const std::vector<std::string_view>& flags,
                                      std::string& error) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string_view arg = args[i];
      // Values are consumed together with their option at ++i below, so a bare word that reaches
      // this check stands alone. For example, "x" in "--requires-new-game x" is refused.
      if (!arg.starts_with("--")) {
        error = fmt::format("unexpected argument \"{}\"", arg);
        return std::nullopt;
      }
      const std::string name(arg.substr(2));
      // Switches take no value, so in "--requires-new-game --out o" the option --out still gets
      // its value.
      if (std::ranges::find(flags, name) != flags.end() || name == "help") {
        options.m_values[name] = "";
        continue;
      }
      if (i + 1 >= args.size()) {
        error = fmt::format("--{} needs a value", name);
        return std::nullopt;
      }
      // The next argument is taken as the value whatever it looks like, so "--out --season" sets
      // out to "--season".
      options.m_values[name] = std::string(args[++i]);
    }
    return options;
  }
  bool has(const std::string& name) const { return m_values.contains(name); }
  std::optional<std::string> get(const std::string& name) const {
    auto it = m_values.find(name);
    return it == m_values.end() ? std::nullopt : std::optional(it->second);
  }
  /// Names not in `known`.
  std::optional<std::string> unknown(const std::vector<std::string_view>& known) const {
    for (const auto& [name, value] : m_values) {
      if (name != "help" && std::ranges::find(known, name) == known.end()) return name;
    }
    return std::nullopt;
  }

 private:
  std::map<std::string, std::string> m_values;
};

// Usage errors exit with 2 and print the hint after the message. Failures of the work itself go
// through failure and exit with 1.
int usage_error(std::string_view message, std::string_view help_hint) {
  fmt::print(stderr, "varkhold-publish: {}\n{}\n", message, help_hint);
  return 2;
}

int failure(std::string_view message) {
  fmt::print(stderr, "varkhold-publish: {}\n", message);
  return 1;
}

// A missing --progress means auto, and ProgressMeter resolves auto by whether its output is a
// terminal.
Result<ProgressMeter::Style> progress_style(const Options& options) {
  const std::string mode = options.get("progress").value_or("auto");
  if (mode == "auto") return ProgressMeter::Style::automatic;
  if (mode == "bar") return ProgressMeter::Style::terminal;
  if (mode == "plain") return ProgressMeter::Style::plain;
  if (mode == "none") return ProgressMeter::Style::quiet;
  return fail(fmt::format("--progress {}: one of auto, bar, plain, none", mode));
}

Result<Season> season_option(const Options& options) {
  const std::string text = options.get("season").value_or("");
  // Only one to three digits pass, so stoul below always succeeds: "042" becomes 42, while "-3",
  // "3a" and "1000" are refused here.
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) {
    return fail(fmt::format("--season {}: a season number", text));
  }
  auto season = find_season(std::stoul(text));
  // The reason from find_season follows the option, as in "--season 7: This season is not
  // supported yet".
  if (!season) return fail(fmt::format("--season {}: {}", text, season.error()));
  return season;
}

/// Checks the options of a verb: unknown and missing ones are usage errors.
std::optional<int> check_options(const Options& options, const std::vector<std::string_view>& known,
                                 const std::vector<std::string_view>& required, std::string_view hint) {
  // Unknown names are checked before required ones, and required ones in the listed order, so the
  // first missing one is the one reported.
  if (auto name = options.unknown(known)) return usage_error(fmt::format("unknown option --{}", *name), hint);
  for (auto name : required) {
    if (!options.has(std::string(name))) return usage_error(fmt::format("--{} is required", name), hint);
  }
  // An empty result lets the verb go on; otherwise the result is the exit code to return.
  return std::nullopt;
}

int season_archive(const Options& options) {
  constexpr std::string_view hint = "Try \"varkhold-publish season archive --help\".";
  // After this check the required options are present, which is why they are dereferenced below
  // without a test.
  if (auto refused = check_options(options, {"season", "from", "out", "url", "record", "progress"}, {"season", "from", "out"}, hint)) {
    return *refused;
  }
  // The season and the progress mode are checked before any file is touched, so a bad value is a
  // usage error (exit 2) and not a failure (exit 1).
  const auto season = season_option(options);
  if (!season) return usage_error(season.error(), hint);
  const auto style = progress_style(options);
  if (!style) return usage_error(style.error(), hint);
  const auto archive = make_season_archive({.season = *season,
                                            .folder = *options.get("from"),
                                            .out = *options.get("out"),
                                            .url = options.get("url"),
                                            .storage_host = compiled_config().hosts.storage_host,
                                            .progress = *style});
  if (!archive) return failure(archive.error());
  // The record is the archive step's JSON, indented by two spaces and ended with a newline.
  const std::string record = archive->record.dump(2) + "\n";
  if (auto path = options.get("record")) {
    // The record file takes its name only after a complete write. If writing or publishing fails,
    // the program exits with 1 before printing the record.
    PendingFile pending(*path);
    if (auto written = pending.write(record); !written) return failure(written.error());
    if (auto published = pending.publish(); !published) return failure(published.error());
  }
  // Only the record goes to standard output and the summary goes to standard error, so standard
  // output can be piped as JSON.
  fmt::print("{}", record);
  fmt::print(stderr, "{}: {} entries, {}\n", *options.get("out"), archive->entries, format_bytes(static_cast<double>(archive->bytes)));
  return 0;
}

int game_update(const Options& options) {
  constexpr std::string_view hint = "Try \"varkhold-publish game update --help\".";
  const std::vector<std::string_view> required{"season", "from", "to", "revision", "url-base", "out", "upload-dir"};
  // The known options are the required ones plus the switch and --progress.
  std::vector<std::string_view> known = required;
  known.insert(known.end(), {"requires-new-game", "progress"});
  if (auto refused = check_options(options, known, required, hint)) return *refused;
  const auto season = season_option(options);
  if (!season) return usage_error(season.error(), hint);
  const auto style = progress_style(options);
  if (!style) return usage_error(style.error(), hint);
  const auto update = make_game_update({.season = *season,
                                        .previous = *options.get("from"),
                                        .next = *options.get("to"),
                                        .revision = *options.get("revision"),
                                        .requires_new_game = options.has("requires-new-game"),
                                        .url_base = *options.get("url-base"),
                                        .storage_host = compiled_config().hosts.storage_host,
                                        .manifest_out = *options.get("out"),
                                        .upload_folder = *options.get("upload-dir"),
                                        .progress = *style});
  if (!update) return failure(update.error());
  // Each path the update left out is listed on standard error with its reason.
  for (const auto& left : update->left_out) fmt::print(stderr, "left out {}: {}\n", left.path, left.reason);
  const auto& manifest = update->manifest;
  fmt::print("{}: revision {}, {} files to write, {} to remove, {} base identities\n", *options.get("out"),
             manifest.revision, manifest.files.size(), manifest.removed_files.size(), manifest.identities.size());
  fmt::print("{}: {} files to upload ({})\n", *options.get("upload-dir"), update->upload_files,
             format_bytes(static_cast<double>(update->upload_bytes)));
  return 0;
}

int launcher_release(const Options& options) {
  constexpr std::string_view hint = "Try \"varkhold-publish launcher release --help\".";
  const std::vector<std::string_view> required{"version", "installer", "url", "out"};
  std::vector<std::string_view> known = required;
  known.insert(known.end(), {"platform", "notes-file", "date", "secret-key", "password-file", "signature", "public-key"});
  if (auto refused = check_options(options, known, required, hint)) return *refused;
  // The defaults are filled in here: this build's platform key, and the current time from
  // utc_now_rfc3339, when --platform or --date is absent.
  LauncherReleaseRequest request{.version = *options.get("version"),
                                 .platform_key = options.get("platform").value_or(std::string(release_platform_key())),
                                 .installer = *options.get("installer"),
                                 .url = *options.get("url"),
                                 .pub_date = options.get("date").value_or(utc_now_rfc3339()),
                                 .out = *options.get("out")};
  // Only these two keys are accepted, whether given on the command line or taken from the build;
  // anything else is a usage error.
  if (request.platform_key != "linux-x86_64" && request.platform_key != "windows-x86_64") {
    return usage_error(fmt::format("--platform {}: linux-x86_64 or windows-x86_64", request.platform_key), hint);
  }
  if (auto notes = options.get("notes-file")) {
    auto text = platform::read_file(*notes);
    if (!text) return failure(fmt::format("{}: {}", *notes, text.error()));
    request.notes = std::move(*text);
  }
  if (auto key = options.get("secret-key")) request.secret_key = *key;
  if (auto file = options.get("password-file")) {
    auto text = platform::read_file(*file);
    if (!text) return failure(fmt::format("{}: {}", *file, text.error()));
    // Only the first line is kept, cut at the first CR or LF, so "abc\r\n" gives "abc". A file
    // with no line break is used whole.
    request.password = text->substr(0, text->find_first_of("\r\n"));
  }
  if (auto file = options.get("signature")) request.signature = *file;
  // The signing options are passed on as given; nothing here checks which combination was chosen.
  if (auto file = options.get("public-key")) request.public_key = *file;
  const auto document = make_launcher_release(request);
  if (!document) return failure(document.error());
  fmt::print("{}: launcher {} for {}\n", request.out.string(), request.version, request.platform_key);
  return 0;
}

// The 10 characters replaced are the length of "%PLATFORM%".
std::string launcher_release_help() {
  std::string text(kLauncherReleaseHelp);
  text.replace(text.find("%PLATFORM%"), 10, release_platform_key());
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  // With no arguments the overview is the hint, and the exit code is 2.
  if (args.empty()) return usage_error("no verb given", kOverview);
  // Top-level help is recognised only as the first argument; "--help" after a verb prints that
  // verb's help instead.
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    fmt::print("{}", kOverview);
    return 0;
  }
  // A verb is always two words, so a lone "season" is reported as an unknown verb.
  if (args.size() < 2) return usage_error(fmt::format("unknown verb \"{}\"", args[0]), kOverview);
  const std::string verb = fmt::format("{} {}", args[0], args[1]);
  const std::vector<std::string_view> rest(args.begin() + 2, args.end());
  struct Verb {
    std::string_view help;
    std::vector<std::string_view> flags;
    int (*run)(const Options&);
  };
  // The verb table holds a view into this string, so the string is built first and lives until
  // main returns.
  const std::string release_help = launcher_release_help();
  const std::map<std::string, Verb> verbs{
      {"season archive", {kSeasonArchiveHelp, {}, season_archive}},
      {"game update", {kGameUpdateHelp, {"requires-new-game"}, game_update}},
      {"launcher release", {release_help, {}, launcher_release}},
  };
  const auto it = verbs.find(verb);
  if (it == verbs.end()) return usage_error(fmt::format("unknown verb \"{}\"", verb), kOverview);
  // Help wins over every other check: "-h" or "--help" anywhere after the verb prints the verb's
  // help and exits with 0, even next to unknown or missing options.
  if (std::ranges::find(rest, std::string_view("--help")) != rest.end() || std::ranges::find(rest, std::string_view("-h")) != rest.end()) {
    fmt::print("{}", it->second.help);
    return 0;
  }
  std::string error;
  // Only the verb's own switches are parsed without a value, and a parse error is shown with the
  // verb's help hint.
  const auto options = Options::parse(rest, it->second.flags, error);
  if (!options) return usage_error(error, fmt::format("Try \"varkhold-publish {} --help\".", verb));
  // The verb's function returns the exit code: 0 on success, 1 for a failure and 2 for a usage
  // error.
  return it->second.run(*options);
}
