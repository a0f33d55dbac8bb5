#pragma once

// The pieces every resumable transfer shares: the small record kept beside unfinished bytes,
// the server's validator and Content-Range, the growing waits between reconnections, and the
// running digest rebuilt from bytes already on disk.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/sha256.h"
#include "net/http.h"

namespace vk {

/// What is known about bytes kept for a later attempt. `length` is absent while a transfer is
/// still writing them (the file's size then tells; the final digest is the judge).
struct ResumeRecord {
  std::optional<std::uint64_t> length;
  std::optional<std::uint64_t> total;  ///< the whole object's length, when the server said
  std::string validator;               ///< the entity tag or Last-Modified date the bytes came with
  std::int64_t time = 0;               ///< seconds since the epoch when the record was written
};

std::string resume_record_text(const ResumeRecord& record);
/// Nothing for a text that is not exactly such a record.
std::optional<ResumeRecord> parse_resume_record(std::string_view text);

/// The validator a later range request can name in If-Range: a strong entity tag, else the
/// Last-Modified date. A weak tag is no use for byte ranges, so it counts as none.
std::optional<std::string> response_validator(const net::HttpResponse& response);

/// The whole object's length a response carries: from "Content-Range: bytes A-B/TOTAL" for 206,
/// from Content-Length otherwise.
std::optional<std::uint64_t> object_length(const net::HttpResponse& response);

/// Whether a response to `Range: bytes=FROM-` is exactly the rest of the same object: 206, a
/// Content-Range that starts at `from` and runs to the end, the known total (when known) and
/// the same validator.
bool continues_at(const net::HttpResponse& response, std::uint64_t from, std::optional<std::uint64_t> total,
                  std::string_view validator);

/// Reconnections within one transfer: at most five, after waits of 1, 2, 4, 8 and 16 seconds
/// (never more than 30). Dev builds may shorten the first wait; the rest scale with it.
class ReconnectSchedule {
 public:
  static constexpr int kAttempts = 5;
  explicit ReconnectSchedule(std::optional<std::chrono::milliseconds> first_wait = std::nullopt)
      : m_first(first_wait.value_or(std::chrono::seconds(1))) {}

  /// The wait before the next reconnection, or nothing once every attempt was used.
  std::optional<std::chrono::milliseconds> next();
  int used() const { return m_used; }

 private:
  std::chrono::milliseconds m_first;
  int m_used = 0;
};

/// Waits, unless the stop token fires first; whether the whole wait passed.
bool wait_unless_stopped(std::chrono::milliseconds wait, std::stop_token stop);

/// The digest state after the first `length` bytes of a file (opened without following a
/// link). Failure: the operating system's error text, or "kept bytes are shorter than recorded".
Result<Sha256> hash_prefix(const std::filesystem::path& file, std::uint64_t length);

std::int64_t seconds_since_epoch();

}  // namespace vk
