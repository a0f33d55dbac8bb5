#pragma once

#include <string_view>

namespace vk {

/// Shows a start-up failure to the player: an error box with the product's name as title,
/// waiting for OK. Dev builds started with VARKHOLD_NOTICE_TO_STDERR=1 write the text to
/// standard error instead, so a test can read it without anyone clicking; release builds always
/// show the box.
void show_notice(std::string_view title, std::string_view text);

}  // namespace vk
