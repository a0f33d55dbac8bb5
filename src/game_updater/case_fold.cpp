#include "game_updater/case_fold.h"

#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <climits>
#include <vector>

namespace vk {

namespace {

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

std::string fold_case(std::string_view utf8) {
  // Plain ASCII lowers the same way under the full mapping; skip the round trip through UTF-16.
  if (is_ascii(utf8)) return ascii_lower(utf8);
  if (utf8.size() > INT_MAX / 4) return ascii_lower(utf8);

  UErrorCode status = U_ZERO_ERROR;
  int32_t utf16_length = 0;
  u_strFromUTF8(nullptr, 0, &utf16_length, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return ascii_lower(utf8);
  std::vector<UChar> utf16(static_cast<std::size_t>(utf16_length) + 1);
  status = U_ZERO_ERROR;
  u_strFromUTF8(utf16.data(), utf16_length + 1, nullptr, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
  if (U_FAILURE(status)) return ascii_lower(utf8);

  // The lower-case form can be longer (one code point may map to several).
  std::vector<UChar> lowered(utf16.size() * 3 + 1);
  status = U_ZERO_ERROR;
  const int32_t lowered_length = u_strToLower(lowered.data(), static_cast<int32_t>(lowered.size()), utf16.data(),
                                              utf16_length, "", &status);
  if (U_FAILURE(status)) return ascii_lower(utf8);

  int32_t out_length = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(nullptr, 0, &out_length, lowered.data(), lowered_length, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return ascii_lower(utf8);
  std::string out(static_cast<std::size_t>(out_length), '\0');
  status = U_ZERO_ERROR;
  // Exactly out_length bytes: ICU reports the missing terminator as a warning, not a failure.
  u_strToUTF8(out.data(), out_length, nullptr, lowered.data(), lowered_length, &status);
  if (U_FAILURE(status)) return ascii_lower(utf8);
  return out;
}

}  // namespace vk
