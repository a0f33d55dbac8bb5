/*
 * Returns the product's start-up timing, plus a development-only environment override that may
 * shorten the time limit but never lengthen it.
 */
#include "game_startup/startup_timing.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

namespace vk {

StartupTiming startup_timing() {
  StartupTiming timing = kStartupTiming;
#ifdef VARKHOLD_DEV_BUILD
  if (const char* text = std::getenv("VARKHOLD_DEV_GAME_START_LIMIT_MS")) {
    const std::string_view value(text);
    unsigned milliseconds = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), milliseconds);
    // The whole text must parse as a positive decimal number, so "", "0", "-5" and "1s" leave the
    // limit unchanged.
    if (error == std::errc() && end == value.data() + value.size() && milliseconds > 0) {
      // min keeps the shorter of the two values, so 90000 still yields the 45 s product limit.
      timing.limit = std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(milliseconds), timing.limit);
    }
  }
#endif
  return timing;
}

}  // namespace vk
