/*
 * Decides whether a relative path taken from update metadata may name a file inside a season
 * folder. check_relative_path applies its checks in order: size, backslash or colon, well-formed
 * printable UTF-8, the components from path_components each being ordinary, then no component
 * being protected, and finally no empty, "." or ".." segment in the raw text. Paths are split on
 * '/' only. A failure is blocked with "unsafe file path" or, for a protected component, "protected
 * or unsafe file path". Names are lowered with ascii_lower before comparison, so protected names
 * match in any letter case.
 */
#include "game_updater/safe_paths.h"

#include <algorithm>
#include <array>

#include "game_updater/blocked.h"
#include "game_updater/case_fold.h"

namespace vk {

namespace {

constexpr std::string_view kUnsafePath = "unsafe file path";
constexpr std::string_view kProtectedPath = "protected or unsafe file path";

// Whole component names, compared after lowering; "cache" is allowed only as part of a sealed
// cache path.
constexpr std::array<std::string_view, 7> kProtectedNames = {"saves",      "token",       "tokens", "old-game",
                                                             "persistent", "credentials", "cache"};
// Matched against the part of a name before its first dot, so "nul.txt" and "Tokens.json" are
// refused as well as the bare names.
constexpr std::array<std::string_view, 8> kProtectedStems = {"con",    "prn",        "aux",        "nul",
                                                             "clock$", "tokens", "persistent", "credentials"};
constexpr std::array<std::string_view, 5> kProtectedExtensions = {".save", ".pem", ".key", ".env", ".keystore"};
// None of these characters may appear anywhere in a component.
constexpr std::string_view kForbiddenCharacters = "\"*<>?|";

/// Walks UTF-8; false for malformed text or a control character (below U+0020, U+007F-U+009F).
bool has_only_printable_utf8(std::string_view text) {
  // The lead byte gives the sequence length and its payload bits; each continuation byte adds six
  // more. For C3 A9: 0xC3 & 0x1F = 0x03, then (0x03 << 6) | (0xA9 & 0x3F) = 0xE9, which is U+00E9.
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80) {
      length = 1;
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;
    }
    // A sequence cut off at the end of the text is refused.
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // kSmallest is indexed by sequence length; C0 80 decodes to 0 with length 2, below 0x80, so it
    // is refused as overlong.
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    // Also refuses DEL and the C1 control range.
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) return false;
    i += length;
  }
  return true;
}

bool is_device_stem(std::string_view stem) {
  if (std::ranges::find(kProtectedStems, stem) != kProtectedStems.end()) return true;
  // The numbered device stems com0 to com9 and lpt0 to lpt9.
  return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '0' &&
         stem[3] <= '9';
}

bool is_protected_component(std::string_view component, std::string_view whole_path) {
  const std::string name = ascii_lower(component);
  // Refuses hidden names such as ".git", and names ending in a dot or space, which Windows strips.
  if (name.starts_with('.') || name.ends_with('.') || name.ends_with(' ')) return true;
  if (std::ranges::find(kProtectedNames, name) != kProtectedNames.end()) {
    if (!(name == "cache" && is_sealed_cache_path(whole_path))) return true;
  }
  // The stem stops at the first dot, so "con.tar.gz" gives "con".
  const std::string_view stem = std::string_view(name).substr(0, name.find('.'));
  if (is_device_stem(stem)) return true;
  if (name.find_first_of(kForbiddenCharacters) != std::string::npos) return true;
  // Extensions match as suffixes of the lowered name, so "a.KEY" is refused.
  return std::ranges::any_of(kProtectedExtensions, [&](std::string_view ext) { return name.ends_with(ext); });
}

// Empty segments are kept: "a//b" gives "a", "", "b", and "/a" gives "", "a"; there is always at
// least one segment.
std::vector<std::string_view> split_segments(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    segments.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return segments;
}

}  // namespace

std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> components;
  // A leading slash becomes a "/" component, which is_ordinary_component refuses.
  if (path.starts_with('/')) components.emplace_back("/");
  for (std::string_view segment : split_segments(path)) {
    if (segment.empty()) continue;
    // "." only counts as a component at the very start of a relative path.
    if (segment == "." && !components.empty()) continue;
    components.push_back(segment);
  }
  return components;
}

bool is_ordinary_component(std::string_view component) {
  if (component == "/" || component == "." || component == "..") return false;
  // A drive ("C:") or device prefix; such paths are refused earlier, but the walk stays safe
  // on its own.
  return component.find(':') == std::string_view::npos && component.find('\\') == std::string_view::npos;
}

// Exactly seven segments compared case-sensitively, e.g.
// "X.app/Contents/Resources/autorun/game/cache/build_info.json"; a "Cache" spelling fails here and
// is then refused as protected.
bool is_sealed_cache_path(std::string_view path) {
  const auto segments = split_segments(path);
  if (segments.size() != 7) return false;
  return segments[0].ends_with(".app") && segments[1] == "Contents" && segments[2] == "Resources" &&
         segments[3] == "autorun" && segments[4] == "game" && segments[5] == "cache" &&
         (segments[6] == "bytecode-312.rpyb" || segments[6] == "build_info.json");
}

Result<void> check_relative_path(std::string_view path) {
  if (path.empty() || path.size() > kMaxRelativePathBytes) return blocked(kUnsafePath);
  // Backslashes and colons are refused in the raw text, so drive prefixes never reach the
  // component walk.
  if (path.find_first_of("\\:") != std::string_view::npos || !has_only_printable_utf8(path)) {
    return blocked(kUnsafePath);
  }
  const auto components = path_components(path);
  if (components.empty()) return blocked(kUnsafePath);
  for (std::string_view component : components) {
    if (!is_ordinary_component(component)) return blocked(kUnsafePath);
  }
  // Protected names are checked only once every component is ordinary, so "../x" reports an unsafe
  // path rather than a protected one.
  for (std::string_view component : components) {
    if (is_protected_component(component, path)) return blocked(kProtectedPath);
  }
  // Catches "a//b", "a/" and "a/./b", which path_components quietly collapsed.
  for (std::string_view segment : split_segments(path)) {
    if (segment.empty() || segment == "." || segment == "..") return blocked(kUnsafePath);
  }
  return {};
}

}  // namespace vk
