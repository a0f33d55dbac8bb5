/*
 * Runs HTTP GETs over libcurl's multi interface so every wait can be woken by a stop request.
 * create builds the immutable Shared state that each request borrows. get configures one easy
 * handle from the parsed URL's parts on its own multi handle and pumps it until the final response
 * head has arrived, then hands the Transfer to an HttpResponse. Curl runs only inside
 * wait_for_head and read_some, so its callbacks fire on the reading thread; on_body fills the
 * reader's buffer and keeps any excess in a spill for the next read.
 */
#include "net/http.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "net/extra_trust.h"

namespace vk::net {

// ---------------------------------------------------------------------------------------------
// Status lines

std::string_view reason_phrase(unsigned status) {
  // Each listed code maps to its standard reason phrase; any other number, 0 included, gives the
  // placeholder, so status_line(299) is "299 <unknown status code>".
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "<unknown status code>";
  }
}

std::string status_line(unsigned status) { return fmt::format("{} {}", status, reason_phrase(status)); }

// ---------------------------------------------------------------------------------------------
// The client

namespace {

void initialise_curl_once() {
  static std::once_flag once;
  // curl_global_init is to run before other curl use; call_once makes the first create do it once
  // per process, even when several creates race.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

HttpError failed(std::string message) { return HttpError{HttpError::Kind::failed, std::move(message)}; }
HttpError cancelled() { return HttpError{HttpError::Kind::cancelled, {}}; }

}  // namespace

// Built once by create and never changed afterwards, so one instance can back any number of
// concurrent requests; curl keeps pointers into connect_to and extra_trust for the life of each
// handle that uses them.
struct HttpClient::Shared {
  HttpClientOptions options;
  std::unique_ptr<curl_slist, SlistFree> connect_to;
  std::optional<ExtraTrust> extra_trust;
};

HttpClient::HttpClient(std::shared_ptr<const Shared> shared) : m_shared(std::move(shared)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

Result<HttpClient> HttpClient::create(HttpClientOptions options, const NetworkOverrides& overrides) {
  initialise_curl_once();
  auto shared = std::make_shared<Shared>();
  shared->options = options;
  for (const std::string& entry : overrides.connect_to) {
    // For a non-empty list curl_slist_append returns the same head, so releasing first keeps reset
    // from freeing the list it is about to own; on null the old list is untouched and still freed
    // by the unique_ptr.
    curl_slist* grown = curl_slist_append(shared->connect_to.get(), entry.c_str());
    if (grown == nullptr) return fail("Cannot prepare the HTTP client: out of memory");
    (void)shared->connect_to.release();
    shared->connect_to.reset(grown);
  }
  if (overrides.extra_ca_file) shared->extra_trust = VK_TRY(ExtraTrust::load(*overrides.extra_ca_file));
  return HttpClient(std::move(shared));
}

// ---------------------------------------------------------------------------------------------
// One transfer

struct HttpResponse::Transfer {
  const HttpClient::Shared* client = nullptr;
  // Keeps the client's Shared alive as long as this transfer, since the easy handle points at its
  // connect-to list and certificates even if the HttpClient is destroyed first.
  std::shared_ptr<const HttpClient::Shared> keep_client;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  CURLU* url = nullptr;
  char error_buffer[CURL_ERROR_SIZE] = {};

  // Response head.
  unsigned interim_status = 0;
  bool head_done = false;
  unsigned status = 0;
  std::optional<std::uint64_t> content_length;
  std::vector<std::pair<std::string, std::string>> headers;  ///< of the latest response head
  std::unique_ptr<curl_slist, SlistFree> request_headers;

  // Body delivery: the write callback fills the reader's buffer and keeps any excess.
  std::span<std::byte> target;
  std::size_t filled = 0;
  // Body bytes that arrived while no buffer, or a full one, was at hand; spill_offset counts how
  // many of them were already handed out.
  std::vector<std::byte> spill;
  std::size_t spill_offset = 0;
  std::uint64_t delivered = 0;  ///< bytes curl handed us
  std::uint64_t received = 0;   ///< bytes handed to the reader

  bool done = false;
  CURLcode result = CURLE_OK;

  // The easy handle leaves the multi handle before either is cleaned up, and the URL handle goes
  // last because the easy handle refers to it through CURLOPT_CURLU.
  ~Transfer() {
    if (multi != nullptr && easy != nullptr) curl_multi_remove_handle(multi, easy);
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
    if (url != nullptr) curl_url_cleanup(url);
  }

  std::string error_text(CURLcode code) const {
    if (error_buffer[0] != '\0') return error_buffer;
    return curl_easy_strerror(code);
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self_pointer) {
    auto* self = static_cast<Transfer*>(self_pointer);
    const std::size_t total = size * count;
    const auto* bytes = reinterpret_cast<const std::byte*>(data);
    std::size_t taken = 0;
    // Bytes go straight to the reader only when no spilled bytes wait, so the body keeps its
    // order; with 16 bytes arriving, a 10-byte buffer already holding 4 takes 6 and 10 are
    // spilled.
    if (self->spill_offset == self->spill.size()) {
      taken = std::min(total, self->target.size() - self->filled);
      if (taken > 0) std::memcpy(self->target.data() + self->filled, bytes, taken);
      self->filled += taken;
    }
    self->spill.insert(self->spill.end(), bytes + taken, bytes + total);
    self->delivered += total;
    // Returning the full count tells curl every byte was taken; while no read is in progress
    // target is empty, so everything, including bytes arriving during wait_for_head, is spilled.
    return total;
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self_pointer) {
    auto* self = static_cast<Transfer*>(self_pointer);
    const std::string_view line(data, size * count);
    // Each status line, interim or final, starts a new head: its code comes from the digits after
    // the first space ("HTTP/1.1 404 Not Found" gives 404, "HTTP/2 200" gives 200) and the
    // previous head's headers are dropped.
    if (line.starts_with("HTTP/")) {
      const auto space = line.find(' ');
      unsigned code = 0;
      if (space != std::string_view::npos) {
        for (std::size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
          code = code * 10 + static_cast<unsigned>(line[i] - '0');
        }
      }
      self->interim_status = code;
      self->headers.clear();
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
      auto trim = [](std::string_view text) {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' ||
                                 text.back() == '\t')) {
          text.remove_suffix(1);
        }
        return std::string(text);
      };
      // A line with a colon after at least one character is a header; name and value lose
      // surrounding blanks and the line end, and repeated names are kept in arrival order.
      self->headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    } else if ((line == "\r\n" || line == "\n") && self->interim_status >= 200) {
      // The empty line ends a head, but after "100 Continue" interim_status is 100, so the wait
      // goes on for the final head.
      self->head_done = true;
    }
    return size * count;
  }

  /// Moves buffered excess into the reader's buffer.
  void drain_spill() {
    // Copies as much pending excess as the buffer can hold; a 20-byte spill with 8 free bytes
    // leaves 12 for the next read.
    const std::size_t n = std::min(spill.size() - spill_offset, target.size() - filled);
    if (n == 0) return;
    std::memcpy(target.data() + filled, spill.data() + spill_offset, n);
    filled += n;
    spill_offset += n;
    // Once everything is handed out the spill is emptied so it does not keep growing across reads,
    // and on_body writes straight into the buffer again.
    if (spill_offset == spill.size()) {
      spill.clear();
      spill_offset = 0;
    }
  }

  /// Runs curl once without waiting and notes whether the transfer ended.
  HttpResult<void> perform() {
    int running = 0;
    const CURLMcode code = curl_multi_perform(multi, &running);
    if (code != CURLM_OK) return std::unexpected(failed(curl_multi_strerror(code)));
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE) {
        done = true;
        result = message->data.result;
      }
    }
    return {};
  }

  /// Waits for socket activity, curl's next timer, or a wake-up from a stop request.
  HttpResult<void> wait() {
    long timeout_ms = -1;
    curl_multi_timeout(multi, &timeout_ms);
    // -1 means curl has no timer pending; capping the wait at one second, so 5000 ms becomes 1000,
    // brings the loop back to the stop check and to perform at least once a second.
    if (timeout_ms < 0 || timeout_ms > 1000) timeout_ms = 1000;
    const CURLMcode code = curl_multi_poll(multi, nullptr, 0, static_cast<int>(timeout_ms), nullptr);
    if (code != CURLM_OK) return std::unexpected(failed(curl_multi_strerror(code)));
    return {};
  }

  HttpResult<void> wait_for_head(std::stop_token cancel) {
    // While registered, a stop request from another thread wakes curl_multi_poll; if the stop was
    // already requested, the callback runs at once.
    std::stop_callback wake(cancel, [this] { curl_multi_wakeup(multi); });
    while (true) {
      if (cancel.stop_requested()) return std::unexpected(HttpError{HttpError::Kind::cancelled, {}});
      if (auto ran = perform(); !ran) return ran;
      // The head is checked before done, so a response whose whole body already arrived still
      // succeeds here and its body is then read from the spill.
      if (head_done) break;
      if (done) {
        if (result != CURLE_OK) return std::unexpected(failed(error_text(result)));
        break;
      }
      if (auto waited = wait(); !waited) return waited;
    }
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    status = static_cast<unsigned>(code);
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0) content_length = static_cast<std::uint64_t>(length);
    return {};
  }

  HttpResult<std::size_t> read_some(std::span<std::byte> buffer, std::stop_token cancel) {
    if (buffer.empty()) return 0;
    target = buffer;
    filled = 0;
    // Clears target on every return path, so no later callback can write into the caller's buffer
    // after this call has given it back.
    struct ClearTarget {
      Transfer* self;
      ~ClearTarget() {
        self->target = {};
        self->filled = 0;
      }
    } clear_target{this};

    drain_spill();
    std::stop_callback wake(cancel, [this] { curl_multi_wakeup(multi); });
    while (filled < target.size() && !done) {
      if (cancel.stop_requested()) return std::unexpected(cancelled());
      const std::uint64_t before = delivered;
      if (auto ran = perform(); !ran) return std::unexpected(ran.error());
      if (delivered != before) continue;  // more may be at hand already
      if (filled > 0) break;              // nothing more without waiting: hand out what we have
      if (done) break;
      if (auto waited = wait(); !waited) return std::unexpected(waited.error());
    }
    if (filled > 0) {
      // received counts only bytes given to the reader, so it can be compared with content_length
      // once read_some returns 0.
      received += filled;
      return filled;
    }
    if (cancel.stop_requested()) return std::unexpected(cancelled());
    // The body has ended. A connection closed in good order before the announced length
    // ends the body short; the caller compares the lengths.
    if (result == CURLE_OK || (result == CURLE_PARTIAL_FILE && content_length)) return 0;
    return std::unexpected(failed(error_text(result)));
  }
};

HttpResult<HttpResponse> HttpClient::get(const Url& url, std::stop_token cancel,
                                         const std::optional<RangeRequest>& range) const {
  if (cancel.stop_requested()) return std::unexpected(cancelled());
  if (url.scheme != "http" && url.scheme != "https") {
    return std::unexpected(failed(fmt::format("Unsupported URL scheme: {}", url.scheme)));
  }
  auto transfer = std::make_unique<HttpResponse::Transfer>();
  transfer->client = m_shared.get();
  transfer->keep_client = m_shared;

  // The request is assembled from the parsed parts; curl never parses URL text of ours. The
  // path and query go out byte for byte as the request target (curl would lower-case their
  // percent escapes if it stored them as URL parts).
  transfer->url = curl_url();
  // CURLOPT_CURLU keeps this handle rather than a copy, so it is owned by the transfer and freed
  // only in its destructor.
  if (transfer->url == nullptr) return std::unexpected(failed("Cannot prepare the request: out of memory"));
  const std::string port = std::to_string(url.effective_port().value_or(0));
  for (const auto& [part, value] : {std::pair{CURLUPART_SCHEME, url.scheme.c_str()},
                                    std::pair{CURLUPART_HOST, url.host.c_str()},
                                    std::pair{CURLUPART_PORT, port.c_str()}}) {
    // Scheme, host and port are set from the parsed parts one by one; a part curl refuses fails
    // the request with curl's text for it.
    if (const CURLUcode code = curl_url_set(transfer->url, part, value, 0); code != CURLUE_OK) {
      return std::unexpected(failed(fmt::format("Invalid request URL: {}", curl_url_strerror(code))));
    }
  }
  std::string request_target = url.path.empty() ? "/" : url.path;
  if (url.query) request_target += "?" + *url.query;

  transfer->easy = curl_easy_init();
  transfer->multi = curl_multi_init();
  if (transfer->easy == nullptr || transfer->multi == nullptr) {
    return std::unexpected(failed("Cannot prepare the request: out of memory"));
  }
  CURL* easy = transfer->easy;
  const Shared& shared = *m_shared;
  curl_easy_setopt(easy, CURLOPT_CURLU, transfer->url);
  // curl copies string options, so the local request_target may go out of scope once get returns.
  curl_easy_setopt(easy, CURLOPT_REQUEST_TARGET, request_target.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(shared.options.total_timeout.count()));
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error_buffer);
  // A proxy's CONNECT reply headers are not passed to on_header, so only the server's heads are
  // parsed.
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpResponse::Transfer::on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpResponse::Transfer::on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
  if (shared.options.stall_timeout) {
    // With a stall time of 30 seconds, a transfer receiving under 1 byte per second for 30 seconds
    // fails with curl's time-out error.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(shared.options.stall_timeout->count()));
  }
  if (range) {
    // Header values travel as given: refuse line breaks so a validator cannot add headers.
    if (range->if_range.find_first_of("\r\n") != std::string::npos) {
      return std::unexpected(failed("Invalid If-Range value"));
    }
    // For from = 1000 this sends "Range: bytes=1000-", asking for everything from offset 1000 on.
    for (const std::string& line :
         {fmt::format("Range: bytes={}-", range->from), fmt::format("If-Range: {}", range->if_range)}) {
      curl_slist* grown = curl_slist_append(transfer->request_headers.get(), line.c_str());
      if (grown == nullptr) return std::unexpected(failed("Cannot prepare the request: out of memory"));
      (void)transfer->request_headers.release();
      transfer->request_headers.reset(grown);
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->request_headers.get());
  }
  if (shared.connect_to) curl_easy_setopt(easy, CURLOPT_CONNECT_TO, shared.connect_to.get());
  if (shared.extra_trust) shared.extra_trust->apply(easy);
  if (const CURLMcode code = curl_multi_add_handle(transfer->multi, easy); code != CURLM_OK) {
    return std::unexpected(failed(curl_multi_strerror(code)));
  }

  // On any failure up to here the unique_ptr destroys the transfer, whose destructor detaches and
  // frees the handles; on success the response owns it.
  if (auto head = transfer->wait_for_head(cancel); !head) return std::unexpected(head.error());
  return HttpResponse(std::move(transfer));
}

// ---------------------------------------------------------------------------------------------
// The response

HttpResponse::HttpResponse(std::unique_ptr<Transfer> transfer) : m_transfer(std::move(transfer)) {}
HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;
HttpResponse& HttpResponse::operator=(HttpResponse&&) noexcept = default;
HttpResponse::~HttpResponse() = default;

unsigned HttpResponse::status() const { return m_transfer->status; }

std::optional<std::uint64_t> HttpResponse::content_length() const { return m_transfer->content_length; }

// Compares ASCII letters without regard to case and returns the first match in arrival order; only
// the final head is searched because on_header dropped earlier heads.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : m_transfer->headers) {
    if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      return value;
    }
  }
  return std::nullopt;
}

std::uint64_t HttpResponse::received() const { return m_transfer->received; }

HttpResult<std::size_t> HttpResponse::read_some(std::span<std::byte> buffer, std::stop_token cancel) {
  return m_transfer->read_some(buffer, std::move(cancel));
}

HttpResult<std::string> HttpResponse::read_to_end(std::size_t limit, std::stop_token cancel) {
  std::string body;
  // Reads in 64 KiB chunks and checks the limit before appending, so with limit 100000 a body of
  // 65536 then 40000 bytes fails with only 65536 kept.
  std::vector<std::byte> chunk(64 * 1024);
  while (true) {
    auto n = read_some(chunk, cancel);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return body;
    if (body.size() + *n > limit) return std::unexpected(failed(fmt::format("Response body exceeds {} bytes", limit)));
    body.append(reinterpret_cast<const char*>(chunk.data()), *n);
  }
}

}  // namespace vk::net
