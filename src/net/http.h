#pragma once

// A small HTTP(S) GET client over libcurl, shaped for the launcher's three transfers: season
// archives (streamed to disk while hashing), update files (up to four at once, each on its own
// thread) and the launcher's release channel and installer (into memory).
//
// Usage:
//
//   auto client = VK_TRY(HttpClient::create({.total_timeout = std::chrono::seconds(1800)}, overrides));
//   auto response = client.get(url, cancel);          // waits for the status line and headers
//   if (!response) ... response.error().kind is cancelled or failed, .message is curl's text
//   response->status_line()                            // "404 Not Found"
//   response->content_length()                         // exact announced length, if any
//   std::vector<std::byte> buffer(1 << 20);
//   while (true) {
//     auto n = response->read_some(buffer, cancel);    // waits for at least one byte; 0 = end
//     ...
//   }
//
// Behaviour common to every request:
// - GET only, no request headers of our own (no user agent, no credentials, no Accept-Encoding,
//   so the body arrives exactly as the server sent it), except Range and If-Range when the
//   caller resumes a body;
// - redirects are never followed: a 3xx is a response like any other;
// - one total time-out covers connecting, the response and the whole body;
// - the request is built from the parsed URL's parts, so the host contacted is exactly the
//   host the caller validated (curl never parses URL text of ours);
// - dev builds' NetworkOverrides apply: connect-to entries and one extra trusted CA;
// - cancellation: each wait takes a std::stop_token; a stop request ends a pending connect,
//   response wait or body read at once (the transfer's poll is woken through
//   curl_multi_wakeup) with HttpError::Kind::cancelled.
//
// A body that ends cleanly (the server closed the connection in good order) before the
// announced Content-Length is reported as the end of the body, not as an error: compare
// received() with content_length() when the length matters. A broken connection, a TLS
// failure or the time-out is an error.
//
// Threads: an HttpClient is immutable once created and may be shared by any number of threads;
// each HttpResponse belongs to one thread at a time.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

#include "base/result.h"
#include "net/network_overrides.h"
#include "net/url.h"

namespace vk::net {

struct HttpError {
  enum class Kind {
    cancelled,  ///< the caller's stop token was triggered
    failed,     ///< connection, TLS, protocol, time-out or local failure
  };
  Kind kind;
  std::string message;  ///< the transport library's text (empty when cancelled)

  bool cancelled() const { return kind == Kind::cancelled; }
};

template <class T>
using HttpResult = std::expected<T, HttpError>;

struct HttpClientOptions {
  /// Covers connection, response and the whole body of each request.
  std::chrono::milliseconds total_timeout{std::chrono::seconds(1800)};
  /// When set, a transfer that receives less than one byte per second for this long fails as
  /// a stalled connection would.
  std::optional<std::chrono::seconds> stall_timeout = std::nullopt;
};

/// Asks for the body from byte `from` on (`Range: bytes=FROM-`), and only if the object still
/// carries `if_range` (`If-Range`, an entity tag or a date); a server answers 206 with the rest,
/// or 200 with the whole object when it changed or ignores ranges.
struct RangeRequest {
  std::uint64_t from = 0;
  std::string if_range;
};

/// The standard reason phrase of a status code, or "<unknown status code>".
std::string_view reason_phrase(unsigned status);

/// "404 Not Found": the status number, a space and its reason phrase.
std::string status_line(unsigned status);

class HttpResponse;

class HttpClient {
 public:
  /// Failure: the transport library's or the CA file's error text.
  static Result<HttpClient> create(HttpClientOptions options, const NetworkOverrides& overrides = {});

  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  ~HttpClient();

  /// Sends GET and waits until the status line and headers of the final response have arrived
  /// (interim 1xx responses are skipped).
  HttpResult<HttpResponse> get(const Url& url, std::stop_token cancel = {},
                               const std::optional<RangeRequest>& range = std::nullopt) const;

  struct Shared;

 private:
  explicit HttpClient(std::shared_ptr<const Shared> shared);
  std::shared_ptr<const Shared> m_shared;
};

/// One response whose body is being received. Dropping it aborts the transfer.
class HttpResponse {
 public:
  HttpResponse(HttpResponse&&) noexcept;
  HttpResponse& operator=(HttpResponse&&) noexcept;
  ~HttpResponse();

  unsigned status() const;
  std::string status_line() const { return net::status_line(status()); }
  /// The body length announced by the server when it is exact (Content-Length).
  std::optional<std::uint64_t> content_length() const;
  /// The value of a header of the final response (name compared without regard to case,
  /// surrounding white space removed); the first when it was sent more than once.
  std::optional<std::string> header(std::string_view name) const;

  /// Waits until body bytes are available, then copies as many as are at hand (at least one,
  /// at most buffer.size()) without waiting further. 0 means the body has ended.
  HttpResult<std::size_t> read_some(std::span<std::byte> buffer, std::stop_token cancel = {});

  /// Reads the rest of the body into memory; fails when it would exceed `limit` bytes.
  HttpResult<std::string> read_to_end(std::size_t limit, std::stop_token cancel = {});

  /// Body bytes handed out so far.
  std::uint64_t received() const;

  struct Transfer;

 private:
  friend class HttpClient;
  explicit HttpResponse(std::unique_ptr<Transfer> transfer);
  std::unique_ptr<Transfer> m_transfer;
};

}  // namespace vk::net
