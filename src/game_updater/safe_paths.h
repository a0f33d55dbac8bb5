#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vk {

/// The longest relative update path, in bytes.
inline constexpr std::size_t kMaxRelativePathBytes = 1024;

/// The rule every relative path of a manifest or journal passes before the engine touches the
/// file it names: 1 to 1024 bytes of "/"-separated ordinary names, no "\", ":" or control
/// characters, no ".", ".." or empty segment, and no component that names saves, persistent
/// data, credentials or a name Windows treats as a device. Failures: "Game update blocked: unsafe
/// file path" or "Game update blocked: protected or unsafe file path". The text is not changed.
Result<void> check_relative_path(std::string_view path);

/// The two files of the compiled-script cache inside a macOS application bundle:
/// "<x>.app/Contents/Resources/autorun/game/cache/{bytecode-312.rpyb,build_info.json}", compared
/// case-sensitively. The only paths in which a component "cache" is allowed.
bool is_sealed_cache_path(std::string_view path);

/// A path's components as the Windows path rules see them: "/" separates, repeated separators
/// and "." after the first component vanish. A leading "/" yields a root component "/"; a leading
/// "." and any ".." stay, so callers can refuse them.
std::vector<std::string_view> path_components(std::string_view path);

/// Whether a component from path_components is an ordinary name (not a root, ".", ".." or a
/// drive or device prefix).
bool is_ordinary_component(std::string_view component);

}  // namespace vk
