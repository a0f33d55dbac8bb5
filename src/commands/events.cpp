/*
 * Builds the JSON payloads of the four progress events and throttles percents to whole steps. Each
 * builder fills a fresh object key by key, and the insertion order is the order the page receives,
 * which the tests pin as exact text. Three helpers turn an absent id, an absent count or an
 * unusable percent into JSON null, so every key is always present. PercentReporter keeps the last
 * whole percent it reported across calls, so one instance only ever reports rising whole percents.
 */
#include "commands/events.h"

#include <algorithm>
#include <cmath>

namespace vk {

namespace {
// An absent id still writes the key, as null, so the page can rely on every key being present.
Json optional_id(const std::optional<std::string>& id) { return id ? Json(*id) : Json(nullptr); }

Json percent_value(std::optional<double> percent) {
  // JSON text has no literal for NaN or infinity, so those are sent as null just like an absent
  // percent.
  if (!percent || !std::isfinite(*percent)) return nullptr;
  return *percent;
}

Json optional_count(std::optional<std::uint64_t> count) { return count ? Json(*count) : Json(nullptr); }
}  // namespace

// Key order is operation_id, downloaded_bytes, total_bytes, percent; the download test compares
// this exact text.
Json game_download_progress(const std::optional<std::string>& operation_id, std::uint64_t downloaded_bytes,
                            std::optional<std::uint64_t> total_bytes, std::optional<double> percent) {
  Json payload = Json::object();
  payload["operation_id"] = optional_id(operation_id);
  payload["downloaded_bytes"] = downloaded_bytes;
  payload["total_bytes"] = optional_count(total_bytes);
  payload["percent"] = percent_value(percent);
  return payload;
}

// Unlike the download payload, percent comes before the byte counts here, and the byte count is
// extracted_bytes.
Json game_install_progress(const std::optional<std::string>& operation_id, std::string_view phase,
                           std::optional<double> percent, std::uint64_t extracted_bytes,
                           std::optional<std::uint64_t> total_bytes) {
  Json payload = Json::object();
  payload["operation_id"] = optional_id(operation_id);
  payload["phase"] = phase;
  payload["percent"] = percent_value(percent);
  payload["extracted_bytes"] = extracted_bytes;
  payload["total_bytes"] = optional_count(total_bytes);
  return payload;
}

// total_bytes is a plain count here and is never null, unlike the download and install payloads.
Json game_update_progress(const std::optional<std::string>& operation_id, std::string_view phase,
                          std::uint64_t downloaded_bytes, std::uint64_t total_bytes,
                          std::optional<double> percent) {
  Json payload = Json::object();
  payload["operation_id"] = optional_id(operation_id);
  payload["phase"] = phase;
  payload["downloaded_bytes"] = downloaded_bytes;
  payload["total_bytes"] = total_bytes;
  payload["percent"] = percent_value(percent);
  return payload;
}

// This payload has no operation_id key at all.
Json launcher_update_progress(std::string_view phase, std::uint64_t downloaded_bytes,
                              std::optional<std::uint64_t> total_bytes, std::optional<double> percent) {
  Json payload = Json::object();
  payload["phase"] = phase;
  payload["downloaded_bytes"] = downloaded_bytes;
  payload["total_bytes"] = optional_count(total_bytes);
  payload["percent"] = percent_value(percent);
  return payload;
}

// Returns before dividing when the total is unknown or zero. Example: done 250 of 1000 gives 25.0,
// whole 25; if the last whole was 24 it reports 25.0. With done equal to total, p is 100 and the
// cap makes it 99, so the reporter never reports 100.
std::optional<double> PercentReporter::next(std::uint64_t done, std::optional<std::uint64_t> total) {
  if (!total || *total == 0) return std::nullopt;
  double p = static_cast<double>(done) / static_cast<double>(*total) * 100.0;
  p = std::min(p, 99.0);
  const auto whole = static_cast<std::uint64_t>(std::floor(p));
  // Never backwards: a transfer that had to start again stays silent until it passes its best.
  if (m_last_whole && whole <= *m_last_whole) return std::nullopt;
  // Only a reported value moves the mark; silent calls leave it alone. Example: after 40 was
  // reported and the transfer restarts at 0, every call stays silent until the whole reaches 41.
  m_last_whole = whole;
  return p;
}

}  // namespace vk
