#pragma once

// The updater service: reads the release channel, fetches and verifies installers, and hands
// over to a verified installer.
//
// The channel document (JSON) the release host serves at each endpoint:
//
//   {"version": "1.1.0", "notes": "…", "pub_date": "2026-12-01T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://…/installer", "signature": "<.minisig text>"},
//                  "windows-x86_64": {…}}}
//
// "notes" and "pub_date" may be absent or null; platforms other than this build's are ignored.
// Each installer is signed with minisign and the trusted comment
// "varkhold-launcher <version> <platform>", so a signature made for one release cannot be
// replayed for another one offered under a different version.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher_updater/minisign.h"
#include "launcher_updater/update_policy.h"
#include "base/json.h"
#include "base/result.h"
#include "net/http.h"

namespace vk {

/// This build's key in the channel's "platforms" object.
std::string_view release_platform_key();

/// The trusted comment a release's installer signature must carry.
std::string expected_trusted_comment(std::string_view version);
/// The same for a release of another platform (the publishing tool signs for any of them).
std::string expected_trusted_comment(std::string_view version, std::string_view platform_key);

/// Reads a channel document. No update (nullopt) when it offers nothing for this platform.
/// Failure: a short reason.
Result<std::optional<UpdateRecord>> parse_channel_document(std::string_view text);
/// The same, reading the entry of the given platform key instead of this build's.
Result<std::optional<UpdateRecord>> parse_channel_document(std::string_view text, std::string_view platform_key);

class ReleaseChannel {
 public:
  /// (bytes in this chunk, the length the server announced if any)
  using ChunkReport = std::function<void(std::uint64_t, std::optional<std::uint64_t>)>;

  /// From the configuration's updater section (the caller has checked it) with the time-out of
  /// the channel request. Failure: a short reason.
  static Result<ReleaseChannel> create(const Json& section, std::chrono::milliseconds request_timeout,
                                       const NetworkOverrides& network);

  /// The release the channel offers when it is newer than `running_version`; nullopt when the
  /// channel offers nothing newer for this platform. Endpoints are tried in order.
  Result<std::optional<UpdateRecord>> check(std::string_view running_version) const;

  /// The installer's bytes, fetched within the update's download time-out and verified.
  Result<std::string> download(const UpdateRecord& update, const ChunkReport& report) const;

  /// Verifies the bytes again, writes them to a new private file in a new private temporary
  /// folder and starts that installer, detached, with "-- --install-mode <mode>" and this
  /// process's id in VARKHOLD_HANDOVER_PID (its start time, clock ticks after boot, in
  /// VARKHOLD_HANDOVER_START). When it has
  /// started, this process ends at once with exit code 0; so this returns only failures.
  Result<void> install(const UpdateRecord& update, std::string_view bytes) const;

  /// Starts this program again and ends this process.
  Result<void> restart() const;

  /// The checks an installer passes before it is kept or run: signature, key and version.
  Result<void> verify(const UpdateRecord& update, std::string_view bytes) const;

 private:
  ReleaseChannel(std::vector<net::Url> endpoints, MinisignPublicKey key, std::string install_mode,
                 net::HttpClient channel_client, NetworkOverrides network)
      : m_endpoints(std::move(endpoints)),
        m_key(key),
        m_install_mode(std::move(install_mode)),
        m_channel_client(std::move(channel_client)),
        m_network(std::move(network)) {}

  Result<std::optional<UpdateRecord>> fetch(const net::Url& endpoint, std::string_view running_version) const;

  std::vector<net::Url> m_endpoints;
  MinisignPublicKey m_key;
  std::string m_install_mode;
  net::HttpClient m_channel_client;
  NetworkOverrides m_network;
};

}  // namespace vk
