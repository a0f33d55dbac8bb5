/*
 * Splits an HTTP request head at CRLF. The first line gives the method and target, found between
 * its first two spaces, and every later non-empty line is kept whole as a header line.
 */
#include "testing/request_head.h"

namespace vk::testing {

bool parse_request_head(std::string_view head, RequestHead& out) {
  std::size_t start = 0;
  bool first = true;
  // Using <= lets a head that ends in CRLF visit a final empty line, which is then skipped.
  while (start <= head.size()) {
    auto end = head.find("\r\n", start);
    if (end == std::string_view::npos) end = head.size();
    const std::string line(head.substr(start, end - start));
    if (first) {
      const auto space1 = line.find(' ');
      const auto space2 = line.find(' ', space1 + 1);
      if (space1 == std::string::npos || space2 == std::string::npos) return false;
      out.method = line.substr(0, space1);
      out.target = line.substr(space1 + 1, space2 - space1 - 1);
      first = false;
    } else if (!line.empty()) {
      out.header_lines.push_back(line);
    }
    start = end + 2;
  }
  return true;
}

}  // namespace vk::testing
