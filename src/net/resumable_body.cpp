/*
 * Implements the pieces resumable transfers share. It covers a four-field JSON record of kept
 * bytes, the strong-ETag or Last-Modified validator, and the Content-Range checks that decide
 * whether a 206 reply is exactly the rest of those bytes. It also provides a doubling reconnect
 * wait that a stop token can cut short, and a SHA-256 state rebuilt from a file's first bytes.
 * object_length and continues_at both rely on parse_content_range, which only accepts a range with
 * an exact total.
 */
#include "net/resumable_body.h"

#include <charconv>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "base/json.h"
#include "platform/fs.h"
#include "platform/readable_file.h"

namespace vk {

namespace {

// Digits only: from_chars must consume the whole text, so signs, spaces and trailing text fail,
// and the cap of 19 digits keeps every accepted value within 64 bits.
std::optional<std::uint64_t> parse_count(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

struct ContentRange {
  std::uint64_t first;
  std::uint64_t last;
  std::uint64_t total;
};

/// "bytes FIRST-LAST/TOTAL" with an exact total; anything else is no usable range.
std::optional<ContentRange> parse_content_range(std::string_view text) {
  if (!text.starts_with("bytes ")) return std::nullopt;
  text.remove_prefix(6);
  const auto dash = text.find('-');
  const auto slash = text.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return std::nullopt;
  const auto first = parse_count(text.substr(0, dash));
  const auto last = parse_count(text.substr(dash + 1, slash - dash - 1));
  const auto total = parse_count(text.substr(slash + 1));
  if (!first || !last || !total || *first > *last || *last >= *total) return std::nullopt;
  return ContentRange{*first, *last, *total};
}

}  // namespace

std::string resume_record_text(const ResumeRecord& record) {
  Json json = Json::object();
  // An absent length or total is written as null, so the text always has the four keys
  // parse_resume_record demands.
  json["length"] = record.length ? Json(*record.length) : Json(nullptr);
  json["total"] = record.total ? Json(*record.total) : Json(nullptr);
  json["validator"] = record.validator;
  json["time"] = record.time;
  return to_compact_text(json);
}

std::optional<ResumeRecord> parse_resume_record(std::string_view text) {
  const Json json = Json::parse(text, nullptr, false);
  // Exactly four members: a record with a missing or extra key is refused as a whole.
  if (!json.is_object() || json.size() != 4) return std::nullopt;
  // The outer nullopt means the key is missing or not an unsigned number; an empty inner value
  // means the key is null, which is allowed.
  auto count = [&](const char* key) -> std::optional<std::optional<std::uint64_t>> {
    if (!json.contains(key)) return std::nullopt;
    const Json& value = json[key];
    if (value.is_null()) return std::optional<std::uint64_t>();
    if (!value.is_number_unsigned()) return std::nullopt;
    return std::optional<std::uint64_t>(value.get<std::uint64_t>());
  };
  const auto length = count("length");
  const auto total = count("total");
  if (!length || !total || !json.contains("validator") || !json["validator"].is_string() || !json.contains("time") ||
      !json["time"].is_number_integer()) {
    return std::nullopt;
  }
  ResumeRecord record{*length, *total, json["validator"].get<std::string>(), json["time"].get<std::int64_t>()};
  // An empty validator is refused, and so is a kept length larger than the total.
  if (record.validator.empty() || (record.length && record.total && *record.length > *record.total)) {
    return std::nullopt;
  }
  return record;
}

std::optional<std::string> response_validator(const net::HttpResponse& response) {
  // A strong tag is quoted at both ends; a weak one such as W/"x" starts with 'W' and falls
  // through to Last-Modified.
  if (auto tag = response.header("ETag"); tag && tag->size() >= 2 && tag->front() == '"' && tag->back() == '"') {
    return tag;
  }
  if (auto modified = response.header("Last-Modified"); modified && !modified->empty()) return modified;
  return std::nullopt;
}

std::optional<std::uint64_t> object_length(const net::HttpResponse& response) {
  // Example: a 206 with bytes 120000-299999/300000 gives 300000; any other status gives
  // Content-Length, which is empty for chunked or close-delimited bodies.
  if (response.status() == 206) {
    const auto range = response.header("Content-Range");
    if (!range) return std::nullopt;
    const auto parsed = parse_content_range(*range);
    if (!parsed) return std::nullopt;
    return parsed->total;
  }
  return response.content_length();
}

bool continues_at(const net::HttpResponse& response, std::uint64_t from, std::optional<std::uint64_t> total,
                  std::string_view validator) {
  if (response.status() != 206) return false;
  const auto header = response.header("Content-Range");
  if (!header) return false;
  const auto range = parse_content_range(*header);
  // The range must start at from and run to the last byte: for 120000 of 300000, bytes
  // 120000-299999/300000.
  if (!range || range->first != from || range->last + 1 != range->total) return false;
  if (total && range->total != *total) return false;
  // A Content-Length, when present, must equal the bytes still missing: 180000 in that example.
  if (const auto length = response.content_length(); length && *length != range->total - from) return false;
  // A server that sends no validator with the part gives no proof either way; If-Range already
  // asked it to send the whole object if the validator changed.
  const auto sent = response_validator(response);
  return !sent || *sent == validator;
}

std::optional<std::chrono::milliseconds> ReconnectSchedule::next() {
  if (m_used >= kAttempts) return std::nullopt;
  // With a 1 s first wait, the five calls give 1, 2, 4, 8 and 16 s, so the cap of 30 times the
  // first wait is never reached within five attempts; a sixth call gives nothing.
  const auto wait = std::min(m_first * (1 << m_used), m_first * 30);
  ++m_used;
  return wait;
}

bool wait_unless_stopped(std::chrono::milliseconds wait, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  // The predicate is always false, so only the time limit or the stop token ends the wait; the
  // mutex and condition variable are local, so no notify from elsewhere reaches them. The result
  // is true only when the full time passed without a stop request.
  return !woken.wait_for(lock, stop, wait, [] { return false; }) && !stop.stop_requested();
}

Result<Sha256> hash_prefix(const std::filesystem::path& path, std::uint64_t length) {
  auto file = VK_TRY(platform::ReadableFile::open(path, platform::Links::dont_follow));
  Sha256 digest;
  std::vector<std::byte> buffer(1 << 20);
  std::uint64_t left = length;
  while (left > 0) {
    // Reads at most 1 MiB or what is left: 2.5 MiB takes reads of 1, 1 and 0.5 MiB, and a read
    // returning 0 before then means the file is shorter than length.
    const std::size_t n = VK_TRY(file.read(std::span(buffer.data(), std::min<std::uint64_t>(buffer.size(), left))));
    if (n == 0) return fail(std::string("kept bytes are shorter than recorded"));
    digest.update(std::span(buffer.data(), n));
    left -= n;
  }
  return digest;
}

std::int64_t seconds_since_epoch() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace vk
