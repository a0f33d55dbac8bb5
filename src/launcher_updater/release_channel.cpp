/*
 * Implements the updater's release channel. It reads the channel's JSON into an UpdateRecord for
 * one platform, tries the configured endpoints in order, downloads an installer with size limits,
 * and checks its minisign signature and trusted comment against the configured key. It then hands
 * over by spawning the installer and ending this process at once. Callers go check, then download,
 * then install. Both download and install run verify themselves, so only bytes that pass under
 * this channel's key are ever returned or started.
 */
#include "launcher_updater/release_channel.h"

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>

#include "platform/fs.h"
#include "platform/private_files.h"
#include "platform/process.h"

namespace vk {

namespace {

// Upper bound passed to read_to_end for the channel document, 1 MiB; a longer body fails the
// fetch.
constexpr std::size_t kMaxChannelDocumentBytes = 1 << 20;
// The whole installer is held in memory; a server sending more than any installer could be is
// refused instead of exhausting memory.
constexpr std::uint64_t kMaxInstallerBytes = std::uint64_t{1} << 30;
// Each read_some fills at most this many bytes (1 MiB), and each chunk is reported separately.
constexpr std::size_t kReceiveBufferSize = 1 << 20;
constexpr std::string_view kInstallerName = "varkhold-launcher-installer";
// The trailing "=" makes starts_with match only this exact variable, not a longer name that begins
// the same way.
constexpr std::string_view kHandoverVariable = "VARKHOLD_HANDOVER_PID=";
constexpr std::string_view kHandoverStartVariable = "VARKHOLD_HANDOVER_START=";

/// When this process started, in clock ticks after boot (the 22nd field of /proc/self/stat), or
/// nothing. With it the installer tells this process apart from a later one that reuses its id.
Result<void> optional_text(const Json& document, std::string_view key, std::optional<std::string>& out) {
  // An absent or null value succeeds and leaves out untouched. Any other non-string, such as
  // "notes": 3, fails with the key named.
  const auto it = document.find(key);
  if (it == document.end() || it->is_null()) return {};
  if (!it->is_string()) return fail(fmt::format("\"{}\" is not a string", key));
  out = it->get<std::string>();
  return {};
}

Result<std::string> required_text(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  // A missing key and one holding the wrong type give the same reason.
  if (it == object.end() || !it->is_string()) return fail(fmt::format("\"{}\" is missing or not a string", key));
  return it->get<std::string>();
}

}  // namespace

std::string_view release_platform_key() {
#if defined(_WIN32)
  return "windows-x86_64";
#else
  return "linux-x86_64";
#endif
}

std::string expected_trusted_comment(std::string_view version) {
  return expected_trusted_comment(version, release_platform_key());
}

// For example, version "1.1.0" on Linux gives "varkhold-launcher 1.1.0 linux-x86_64".
std::string expected_trusted_comment(std::string_view version, std::string_view platform_key) {
  return fmt::format("varkhold-launcher {} {}", version, platform_key);
}

Result<std::optional<UpdateRecord>> parse_channel_document(std::string_view text) {
  return parse_channel_document(text, release_platform_key());
}

Result<std::optional<UpdateRecord>> parse_channel_document(std::string_view text, std::string_view platform_key) {
  // The parse is done without exceptions. Malformed text gives a value that is not an object and
  // so fails the next check with the same reason as a JSON array.
  const Json document = Json::parse(text, nullptr, false);
  if (!document.is_object()) return fail("not a JSON object");
  UpdateRecord update;
  // The top-level fields are checked before the platform entry, so a bad version or notes value
  // fails even when this platform has no entry. The "pub_date" field is never read.
  update.version = VK_TRY(required_text(document, "version"));
  VK_TRY_VOID(optional_text(document, "notes", update.notes));
  const auto platforms = document.find("platforms");
  if (platforms == document.end() || !platforms->is_object()) return fail("\"platforms\" is missing");
  const auto entry = platforms->find(platform_key);
  // Only this platform's entry is looked at, so a malformed entry for another platform cannot make
  // the document fail.
  if (entry == platforms->end()) return std::optional<UpdateRecord>();
  if (!entry->is_object()) return fail("platform entry is not an object");
  update.download_url = VK_TRY(required_text(*entry, "url"));
  update.signature = VK_TRY(required_text(*entry, "signature"));
  return std::optional<UpdateRecord>(std::move(update));
}

// A missing "endpoints" key counts as an empty list and fails as "no endpoint". The first endpoint
// that is not an acceptable https URL fails the whole creation. "installMode" defaults to
// "passive". The channel client carries only the request time-out; downloads make their own
// client.
Result<ReleaseChannel> ReleaseChannel::create(const Json& section, std::chrono::milliseconds request_timeout,
                                              const NetworkOverrides& network) {
  if (!section.is_object()) return fail("no updater section");
  std::vector<net::Url> endpoints;
  for (const Json& endpoint : section.value("endpoints", Json::array())) {
    if (!endpoint.is_string()) return fail("endpoint is not a string");
    endpoints.push_back(VK_TRY(check_endpoint_url(endpoint.get<std::string>())));
  }
  if (endpoints.empty()) return fail("no endpoint");
  const auto key = VK_TRY(MinisignPublicKey::from_configured_text(section.value("pubkey", std::string())));
  auto client = VK_TRY(net::HttpClient::create({.total_timeout = request_timeout}, network));
  return ReleaseChannel(std::move(endpoints), key, section.value("installMode", std::string("passive")),
                        std::move(client), network);
}

// A non-200 status fails with the status line. An unparseable running version lets any well-formed
// offer through, while an unparseable offered version always fails. For example, running "1.1.0"
// with offered "1.1.0" gives nullopt, and offered "1.2.0" gives the record.
Result<std::optional<UpdateRecord>> ReleaseChannel::fetch(const net::Url& endpoint,
                                                          std::string_view running_version) const {
  auto response = m_channel_client.get(endpoint);
  if (!response) return fail(response.error().message);
  if (response->status() != 200) return fail(response->status_line());
  auto body = response->read_to_end(kMaxChannelDocumentBytes);
  if (!body) return fail(body.error().message);
  auto update = VK_TRY(parse_channel_document(*body));
  if (!update) return update;
  // The channel names its latest release; the running launcher may already be that one.
  const auto running = SemanticVersion::parse(running_version);
  const auto offered = SemanticVersion::parse(update->version);
  if (!offered) return fail("release version is not a semantic version");
  if (running && !(*offered > *running)) return std::optional<UpdateRecord>();
  return update;
}

// The first endpoint that succeeds ends the loop, even when it answers nullopt. Only the last
// endpoint's failure is reported. create ensures the list is never empty, so a failure always has
// a reason.
Result<std::optional<UpdateRecord>> ReleaseChannel::check(std::string_view running_version) const {
  std::string last_failure;
  for (const auto& endpoint : m_endpoints) {
    auto result = fetch(endpoint, running_version);
    if (result) return result;
    last_failure = std::move(result).error();
  }
  return fail(std::move(last_failure));
}

// The signature proves the bytes came from the key holder. Comparing the trusted comment also
// binds it to this version and platform, so a valid signature for 1.0.0 fails on a record that
// says 1.1.0.
Result<void> ReleaseChannel::verify(const UpdateRecord& update, std::string_view bytes) const {
  const auto trusted_comment = VK_TRY(verify_minisign(m_key, bytes, update.signature));
  if (trusted_comment != expected_trusted_comment(update.version)) {
    return fail("the signature was made for another release");
  }
  return {};
}

// The URL is checked again because the record comes from the network. Each download gets a fresh
// client with the record's own time-out.
Result<std::string> ReleaseChannel::download(const UpdateRecord& update, const ChunkReport& report) const {
  const auto url = VK_TRY(check_endpoint_url(update.download_url));
  const auto client = VK_TRY(net::HttpClient::create(
      {.total_timeout = std::chrono::seconds(update.download_timeout_seconds)}, m_network));
  auto response = client.get(url);
  if (!response) return fail(response.error().message);
  if (response->status() != 200) return fail(response->status_line());
  const auto announced = response->content_length();
  // An announced length over 1 GiB is refused before any body is read. Without an announced
  // length, the per-chunk check below enforces the same limit.
  if (announced && *announced > kMaxInstallerBytes) return fail("installer too large");

  std::string bytes;
  if (announced) bytes.reserve(static_cast<std::size_t>(*announced));
  std::vector<std::byte> buffer(kReceiveBufferSize);
  while (true) {
    const auto received = response->read_some(buffer);
    if (!received) return fail(received.error().message);
    if (*received == 0) break;
    // The limit is checked before appending, so the string never grows past kMaxInstallerBytes.
    if (bytes.size() + *received > kMaxInstallerBytes) return fail("installer too large");
    bytes.append(reinterpret_cast<const char*>(buffer.data()), *received);
    report(*received, announced);
  }
  // A body shorter or longer than the announced length fails before verification.
  if (announced && bytes.size() != *announced) return fail("incomplete download");
  VK_TRY_VOID(verify(update, bytes));
  return bytes;
}

// The folder is removed on each failure after it is made, but not after a successful spawn,
// because the installer runs from it.
Result<void> ReleaseChannel::install(const UpdateRecord& update, std::string_view bytes) const {
  VK_TRY_VOID(verify(update, bytes));
  const auto folder = VK_TRY(platform::make_private_folder("varkhold-launcher-update-"));
  auto installer = platform::write_private_program(folder, kInstallerName, bytes);
  if (!installer) {
    (void)platform::remove_tree(folder);
    return fail(std::move(installer).error());
  }
  // The installer is a self-extracting archive: options before "--" are the archive's own, the
  // ones after it reach the installation. It waits for the process named in
  // VARKHOLD_HANDOVER_PID (this one) to end before it starts the new launcher.
  auto environment = platform::current_environment();
  // Handover entries inherited from the environment are dropped first, so the installer sees
  // exactly one value of each, naming this process.
  std::erase_if(environment, [](const std::string& entry) {
    return entry.starts_with(kHandoverVariable) || entry.starts_with(kHandoverStartVariable);
  });
  environment.push_back(fmt::format("{}{}", kHandoverVariable, platform::own_process_id()));
  // The start mark is optional. Without it, only the process id is passed.
  if (const auto started = platform::own_start_mark()) {
    environment.push_back(fmt::format("{}{}", kHandoverStartVariable, *started));
  }
  auto started = platform::spawn_process({.program = *installer,
                                          .working_directory = folder,
                                          .environment = std::move(environment),
                                          .arguments = {"--", "--install-mode", m_install_mode}});
  if (!started) {
    (void)platform::remove_tree(folder);
    return fail(std::move(started).error());
  }
  // The installer replaces this program's files; it must not find it running. Nothing of ours
  // is left to save: settings are written by the page as they change.
  std::_Exit(EXIT_SUCCESS);
}

// If the current directory cannot be read, the error is ignored and current_path gives an empty
// path. The new instance gets no arguments.
Result<void> ReleaseChannel::restart() const {
  const auto self = VK_TRY(platform::own_program_path());
  std::error_code error;
  VK_TRY(platform::spawn_process({.program = self,
                                  .working_directory = std::filesystem::current_path(error),
                                  .environment = platform::current_environment()}));
  std::_Exit(EXIT_SUCCESS);
}

}  // namespace vk
