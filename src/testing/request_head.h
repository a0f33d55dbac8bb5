#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vk::testing {

/// A request's head as the test servers read it: the request line's method and target and the
/// header lines after it, unparsed.
struct RequestHead {
  std::string method;
  std::string target;
  std::vector<std::string> header_lines;
};

/// Reads a head (up to, without, its blank line); false when the request line is malformed.
bool parse_request_head(std::string_view head, RequestHead& out);

}  // namespace vk::testing
