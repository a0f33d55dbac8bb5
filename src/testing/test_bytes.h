#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vk::testing {

/// `size` bytes that deflate cannot shrink (xorshift), the same for the same seed: archive
/// entries that take their full size on disk and in the download.
inline std::string incompressible(std::size_t size, unsigned seed = 1) {
  std::string text(size, '\0');
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull;
  for (char& c : text) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<char>(x & 0xFF);
  }
  return text;
}

}  // namespace vk::testing
