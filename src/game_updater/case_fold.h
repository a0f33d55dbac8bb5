#pragma once

#include <string>
#include <string_view>

namespace vk {

/// The full Unicode lower-case mapping of a UTF-8 text (root locale: "İ" becomes "i̇", "Σ" becomes
/// "σ", "Ａ" becomes "ａ"), used wherever update paths are compared without regard to case. No
/// other normalisation happens. Text that is not valid UTF-8 is lowered in A-Z only, so distinct
/// byte strings never fold to the same text by accident of a decoding error.
std::string fold_case(std::string_view utf8);

/// Only A-Z lowered: for names that are ASCII by rule (digests, protected names).
std::string ascii_lower(std::string_view text);

}  // namespace vk
