// A WHATWG URL parser for absolute URLs: the basic URL parser without a base URL and without
// state overrides, with the host parser (domains through UTS #46, IPv4 in all its numeric
// forms, IPv6, opaque hosts). It works on code points so that each step reads like the
// standard's; percent-encoding writes the UTF-8 bytes of a code point.
#include "net/url.h"

#include <fmt/format.h>
#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <vector>

namespace vk::net {

namespace {

// Above U+10FFFF, which decode_utf8 never yields, so it cannot collide with a real code point.
constexpr char32_t kEof = 0xFFFFFFFF;

// ---------------------------------------------------------------------------------------------
// Code points and percent-encoding

bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Only A to Z are mapped; every other code point passes unchanged.
char32_t ascii_lower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

/// Strict UTF-8 decoding: no overlong forms, no surrogates, nothing above U+10FFFF.
std::optional<std::u32string> decode_utf8(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    // Example: C3 A9 has a 110xxxxx lead, so cp starts at 0x03 and becomes (0x03 << 6) | 0x29 =
    // 0xE9. C0 80 decodes to 0, below the 0x80 minimum, and is refused as overlong.
    if ((b0 & 0xE0) == 0xC0) {
      length = 2, cp = b0 & 0x1Fu, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      length = 3, cp = b0 & 0x0Fu, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      length = 4, cp = b0 & 0x07u, minimum = 0x10000;
    } else {
      // A bare continuation byte (80 to BF) or a lead byte of F8 or above cannot start a sequence.
      return std::nullopt;
    }
    // A sequence cut off by the end of the input fails.
    if (i + length > bytes.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const auto b = static_cast<unsigned char>(bytes[i + k]);
      if ((b & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (b & 0x3Fu);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    out.push_back(cp);
    i += length;
  }
  return out;
}

// The inverse of decode_utf8 for one code point: U+00E9 gives C3 A9, and anything at or above
// 0x10000 takes four bytes.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo };

// Everything outside printable ASCII is encoded in every set. The sets nest: special_query adds
// the apostrophe to query, path adds ?, `, { and } to query, and userinfo adds more to path;
// fragment stands apart.
bool in_set(char32_t c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::c0_control:
      return false;
    case EncodeSet::fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::query:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::special_query:
      return in_set(c, EncodeSet::query) || c == '\'';
    case EncodeSet::path:
      return in_set(c, EncodeSet::query) || c == '?' || c == '`' || c == '{' || c == '}';
    case EncodeSet::userinfo:
      // For example, '|' stays raw in a path but is encoded in user information.
      return in_set(c, EncodeSet::path) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
             (c >= '[' && c <= '^') || c == '|';
  }
  return false;
}

// Example: U+00E9 gives %C3%A9 in any set, and a space gives %20 in a query. '%' is in no set, so
// escapes already typed pass through unchanged.
void append_encoded(std::string& out, char32_t c, EncodeSet set) {
  if (!in_set(c, set)) {
    out.push_back(static_cast<char>(c));
    return;
  }
  std::string bytes;
  append_utf8(bytes, c);
  for (char b : bytes) out += fmt::format("%{:02X}", static_cast<unsigned char>(b));
}

std::string encode(std::u32string_view text, EncodeSet set) {
  std::string out;
  for (char32_t c : text) append_encoded(out, c, set);
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Turns %XX with two hex digits into one byte and keeps anything else as it is: "a%41b" gives
// "aAb", while "%zz" stays "%zz". The result can be any bytes, not only UTF-8.
std::string percent_decode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '%' && i + 2 < bytes.size() && hex_value(bytes[i + 1]) >= 0 && hex_value(bytes[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(bytes[i + 1]) * 16 + hex_value(bytes[i + 2])));
      i += 2;
    } else {
      out.push_back(bytes[i]);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Hosts

bool is_forbidden_host_code_point(char32_t c) {
  switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0D: case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// Domains also refuse every C0 control, '%' and DEL.
bool is_forbidden_domain_code_point(char32_t c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

/// The IPv4 number parser: decimal, "0x" hexadecimal, or "0" octal. nullopt is failure.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  // Example: "0x1A" is 26, "017" is octal 15, "0" is decimal 0 and a bare "0x" is 0, while "09"
  // fails because 9 is no octal digit.
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  if (input.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : input) {
    const int digit = hex_value(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
    // Anything beyond 2^32 fails later anyway; saturate so the arithmetic cannot wrap.
    value = value > (1ULL << 40) ? value : value * radix + static_cast<unsigned>(digit);
  }
  return value;
}

// Always at least one part: "a..b" gives a, an empty part and b, and "a." ends with an empty part.
std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// One trailing dot is allowed, so "1.2.3.4." counts. The last label counts as a number when it is
// all decimal digits or a valid 0x hex number: "foo.0x1f" counts and "example.com" does not, while
// "foo.09" counts here and then fails in parse_ipv4.
bool ends_in_a_number(std::string_view domain) {
  auto parts = split_on_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parse_ipv4_number(last).has_value() && last.size() >= 2 && last[0] == '0' &&
         (last[1] == 'x' || last[1] == 'X');
}

// Example: "192.168.1" gives 192, 168 and 1; the last number may fill the remaining two bytes
// (limit 1 << 16), so the address is 192.168.0.1. "0x7f.1" gives 127.0.0.1.
Result<std::string> parse_ipv4(std::string_view input) {
  auto parts = split_on_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail("IPv4 address with too many parts");
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return fail("invalid IPv4 number");
    numbers.push_back(*n);
  }
  // Every number but the last must fit one byte; the last fills whatever bytes are left.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return fail("IPv4 number out of range");
  }
  const std::uint64_t limit = 1ULL << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return fail("IPv4 number out of range");
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return fmt::format("{}.{}.{}.{}", (address >> 24) & 0xFF, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                     address & 0xFF);
}

Result<std::string> parse_ipv6(std::u32string_view input) {
  // Eight 16-bit pieces are filled from the left; compress remembers the piece index where "::"
  // stood, and the pieces read after it are moved to the end once the input runs out.
  std::array<std::uint16_t, 8> address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> char32_t { return i < input.size() ? input[i] : kEof; };

  // A leading colon is only allowed as "::". For "::1", compress becomes 1 and the 1 goes into
  // piece 1 before the move.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return fail("IPv6 address starts with a single colon");
    p += 2;
    ++piece_index;
    compress = piece_index;
  }
  while (at(p) != kEof) {
    if (piece_index == 8) return fail("IPv6 address with too many pieces");
    if (at(p) == ':') {
      if (compress) return fail("IPv6 address compressed twice");
      ++p;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits per piece; a fifth digit then fails as an invalid code point.
    while (length < 4 && is_ascii_hex_digit(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_value(static_cast<char>(at(p))));
      ++p;
      ++length;
    }
    // A dot after the digits means an embedded IPv4 address; the pointer is wound back so the same
    // digits are read again as decimal.
    if (at(p) == '.') {
      if (length == 0) return fail("IPv4 part of an IPv6 address is empty");
      p -= length;
      // The four IPv4 numbers need two pieces, so they must start at piece 6 or earlier.
      if (piece_index > 6) return fail("IPv4 part of an IPv6 address comes too late");
      std::size_t numbers_seen = 0;
      while (at(p) != kEof) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return fail("invalid IPv4 part of an IPv6 address");
          }
        }
        if (!is_ascii_digit(at(p))) return fail("invalid IPv4 part of an IPv6 address");
        while (is_ascii_digit(at(p))) {
          const unsigned number = static_cast<unsigned>(at(p) - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return fail("IPv4 part of an IPv6 address with a leading zero");
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return fail("IPv4 part of an IPv6 address out of range");
          ++p;
        }
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return fail("IPv4 part of an IPv6 address is too short");
      break;
    }
    if (at(p) == ':') {
      ++p;
      if (at(p) == kEof) return fail("IPv6 address ends with a colon");
    } else if (at(p) != kEof) {
      return fail("invalid code point in an IPv6 address");
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    // Example "1::2": compress is 2 and one piece came after it, at index 2, so swapping it with
    // piece 7 gives 1:0:0:0:0:0:0:2.
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return fail("IPv6 address with too few pieces");
  }

  // Serialize: compress the first longest run of two or more zero pieces.
  std::optional<std::size_t> best_start;
  // Because this starts at 1 and the comparison is strict, only runs of two or more zeros qualify,
  // and the first of equal runs wins.
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  std::string out = "[";
  bool ignore0 = false;
  // Example: 1:0:0:0:0:0:0:2 has its run at 1, so it prints "1:", then ":" for the run, skips the
  // zeros and ends with "2", giving [1::2]. A run starting at 0 prints "::", as in [::1].
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (best_start == i) {
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    out += fmt::format("{:x}", address[i]);
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

struct ParsedHost {
  HostKind kind;
  std::string text;
};

// For non-special schemes: only forbidden code points fail; nothing is lower-cased or mapped, and
// only controls and non-ASCII code points are percent-encoded.
Result<ParsedHost> parse_opaque_host(std::u32string_view input) {
  for (char32_t c : input) {
    if (is_forbidden_host_code_point(c)) return fail("forbidden code point in a host");
  }
  return ParsedHost{HostKind::opaque, encode(input, EncodeSet::c0_control)};
}

Result<ParsedHost> parse_host(std::u32string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']') return fail("unclosed IPv6 address");
    return ParsedHost{HostKind::ipv6, VK_TRY(parse_ipv6(input.substr(1, input.size() - 2)))};
  }
  if (is_opaque) return parse_opaque_host(input);
  const std::string domain = percent_decode(to_utf8(input));
  const std::string ascii = VK_TRY(domain_to_ascii(domain));
  if (ends_in_a_number(ascii)) return ParsedHost{HostKind::ipv4, VK_TRY(parse_ipv4(ascii))};
  return ParsedHost{HostKind::domain, ascii};
}

// ---------------------------------------------------------------------------------------------
// Paths

bool is_windows_drive_letter(std::u32string_view s, bool normalized_only = false) {
  // "C:" always counts; "C|" counts too unless only the normalized form is asked for.
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || (!normalized_only && s[1] == '|'));
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(static_cast<unsigned char>(a[i])) != ascii_lower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool is_single_dot(std::string_view s) { return s == "." || equals_ignoring_ascii_case(s, "%2e"); }

bool is_double_dot(std::string_view s) {
  // Compared without regard to case, so ".%2E" and "%2e%2E" count as "..".
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") || equals_ignoring_ascii_case(s, "%2e.") ||
         equals_ignoring_ascii_case(s, "%2e%2e");
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// ---------------------------------------------------------------------------------------------
// The state machine

enum class State {
  scheme_start,
  scheme,
  special_authority_slashes,
  special_authority_ignore_slashes,
  path_or_authority,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// Runs the state machine over decoded code points. m_pointer walks the input; a state that must
// see a code point again steps the pointer back, and the loop's increment moves it forward again.
class Parser {
 public:
  explicit Parser(std::u32string input) : m_input(std::move(input)) {}

  // Path segments are collected and joined only at the end, so ".." can drop the last one; an
  // opaque path is written straight into url.path instead. buffer holds the text of the component
  // being read.
  Result<Url> run() {
    Url url;
    std::vector<std::string> segments;
    bool opaque = false;
    std::u32string buffer;
    bool at_sign_seen = false;
    bool inside_brackets = false;
    bool password_token_seen = false;
    State state = State::scheme_start;
    bool special = false;

    auto shorten_path = [&] {
      if (url.scheme == "file" && segments.size() == 1) {
        const auto seg = decode_utf8(segments[0]);
        if (seg && is_windows_drive_letter(*seg, true)) return;
      }
      if (!segments.empty()) segments.pop_back();
    };

    for (m_pointer = 0;; ++m_pointer) {
      const char32_t c = current();
      switch (state) {
        case State::scheme_start:
          if (is_ascii_alpha(c)) {
            buffer.push_back(ascii_lower(c));
            state = State::scheme;
          } else {
            return fail("missing scheme");
          }
          break;

        case State::scheme:
          if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
            buffer.push_back(ascii_lower(c));
          } else if (c == ':') {
            url.scheme = to_utf8(buffer);
            special = is_special_scheme(url.scheme);
            buffer.clear();
            if (url.scheme == "file") {
              state = State::file;
            } else if (special) {
              state = State::special_authority_slashes;
            } else if (remaining_starts_with('/')) {
              state = State::path_or_authority;
              ++m_pointer;
            } else {
              // No slash after a non-special scheme: the rest is an opaque path, so "mailto:x" has
              // the path "x".
              opaque = true;
              state = State::opaque_path;
            }
          } else {
            return fail("missing scheme");
          }
          break;

        case State::special_authority_slashes:
          if (c == '/' && remaining_starts_with('/')) {
            state = State::special_authority_ignore_slashes;
            ++m_pointer;
          } else {
            state = State::special_authority_ignore_slashes;
            --m_pointer;
          }
          break;

        case State::special_authority_ignore_slashes:
          if (c != '/' && c != '\\') {
            state = State::authority;
            --m_pointer;
          }
          break;

        case State::path_or_authority:
          if (c == '/') {
            state = State::authority;
          } else {
            state = State::path;
            --m_pointer;
          }
          break;

        case State::authority:
          if (c == '@') {
            if (at_sign_seen) buffer.insert(0, U"%40");
            at_sign_seen = true;
            for (char32_t cp : buffer) {
              // The first ':' splits the username from the password; later ones are kept as part
              // of the password.
              if (cp == ':' && !password_token_seen) {
                password_token_seen = true;
                continue;
              }
              append_encoded(password_token_seen ? url.password : url.username, cp, EncodeSet::userinfo);
            }
            buffer.clear();
          } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
            if (at_sign_seen && buffer.empty()) return fail("credentials without a host");
            m_pointer -= buffer.size() + 1;
            buffer.clear();
            state = State::host;
          } else {
            buffer.push_back(c);
          }
          break;

        case State::host:
          // A ':' inside brackets belongs to an IPv6 address, not to a port.
          if (c == ':' && !inside_brackets) {
            if (buffer.empty()) return fail("missing host");
            auto host = VK_TRY(parse_host(buffer, !special));
            url.host_kind = host.kind;
            url.host = std::move(host.text);
            buffer.clear();
            state = State::port;
          } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
            --m_pointer;
            if (special && buffer.empty()) return fail("missing host");
            if (buffer.empty()) {
              url.host_kind = HostKind::empty;
              url.host.clear();
            } else {
              auto host = VK_TRY(parse_host(buffer, !special));
              url.host_kind = host.kind;
              url.host = std::move(host.text);
            }
            buffer.clear();
            state = State::path_start;
          } else {
            if (c == '[') inside_brackets = true;
            if (c == ']') inside_brackets = false;
            buffer.push_back(c);
          }
          break;

        case State::port:
          if (is_ascii_digit(c)) {
            buffer.push_back(c);
          } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
            if (!buffer.empty()) {
              std::uint64_t port = 0;
              for (char32_t d : buffer) {
                // The check after each digit fails as soon as the port passes 65535, so a long
                // digit string cannot overflow.
                port = port * 10 + (d - '0');
                if (port > 65535) return fail("port out of range");
              }
              const auto fallback = default_port(url.scheme);
              if (fallback && *fallback == port) {
                url.port.reset();
              } else {
                url.port = static_cast<std::uint16_t>(port);
              }
              buffer.clear();
            }
            state = State::path_start;
            --m_pointer;
          } else {
            return fail("invalid port");
          }
          break;

        case State::file:
          // File URLs have an empty host unless file_host finds one.
          url.host_kind = HostKind::empty;
          url.host.clear();
          if (c == '/' || c == '\\') {
            state = State::file_slash;
          } else {
            state = State::path;
            --m_pointer;
          }
          break;

        case State::file_slash:
          if (c == '/' || c == '\\') {
            state = State::file_host;
          } else {
            state = State::path;
            --m_pointer;
          }
          break;

        case State::file_host:
          if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
            --m_pointer;
            if (is_windows_drive_letter(buffer)) {
              // The "host" was really the start of a drive-letter path: parse it again as one.
              state = State::path;
            } else if (buffer.empty()) {
              url.host_kind = HostKind::empty;
              url.host.clear();
              state = State::path_start;
            } else {
              auto host = VK_TRY(parse_host(buffer, false));
              url.host_kind = host.kind;
              url.host = std::move(host.text);
              if (url.host == "localhost") {
                url.host_kind = HostKind::empty;
                url.host.clear();
              }
              buffer.clear();
              state = State::path_start;
            }
          } else {
            buffer.push_back(c);
          }
          break;

        case State::path_start:
          if (special) {
            state = State::path;
            if (c != '/' && c != '\\') --m_pointer;
          } else if (c == '?') {
            url.query = "";
            state = State::query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::fragment;
          } else if (c != kEof) {
            state = State::path;
            if (c != '/') --m_pointer;
          }
          break;

        case State::path:
          if (c == kEof || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
            const std::string segment = to_path_segment(buffer);
            const bool slash = c == '/' || (special && c == '\\');
            // ".." drops the last segment and "." adds nothing; if either ends the path, an empty
            // segment keeps a trailing slash. So "/a/b/.." gives /a/ and "/a/./c/../d" gives /a/d.
            if (is_double_dot(segment)) {
              shorten_path();
              if (!slash) segments.emplace_back();
            } else if (is_single_dot(segment)) {
              if (!slash) segments.emplace_back();
            } else {
              std::string appended = segment;
              // A drive letter as the first segment of a file path is normalized, so "c|" becomes
              // "c:".
              if (url.scheme == "file" && segments.empty() && is_windows_drive_letter(buffer)) {
                appended[1] = ':';
              }
              segments.push_back(std::move(appended));
            }
            buffer.clear();
            if (c == '?') {
              url.query = "";
              state = State::query;
            } else if (c == '#') {
              url.fragment = "";
              state = State::fragment;
            }
          } else {
            buffer.push_back(c);
          }
          break;

        case State::opaque_path:
          if (c == '?') {
            url.query = "";
            state = State::query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::fragment;
          } else if (c != kEof) {
            // Opaque paths encode only controls and non-ASCII code points; everything else stays
            // as typed.
            append_encoded(url.path, c, EncodeSet::c0_control);
          }
          break;

        case State::query:
          if (c == kEof || c == '#') {
            *url.query += encode(buffer, special ? EncodeSet::special_query : EncodeSet::query);
            buffer.clear();
            if (c == '#') {
              url.fragment = "";
              state = State::fragment;
            }
          } else {
            buffer.push_back(c);
          }
          break;

        case State::fragment:
          if (c != kEof) append_encoded(*url.fragment, c, EncodeSet::fragment);
          break;
      }
      // Done once a run ends with the pointer on the end of input; a state that stepped back
      // from there gets another run.
      if (m_pointer == m_input.size()) break;
    }

    // Each segment gets a leading '/': ["a%20b", "d.zip"] gives /a%20b/d.zip, and an empty list
    // gives an empty path.
    if (!opaque) {
      url.path.clear();
      for (const std::string& segment : segments) {
        url.path += '/';
        url.path += segment;
      }
    }
    return url;
  }

 private:
  /// The code point at the pointer; kEof past the end. The pointer may step back to -1, which
  /// wraps and is only ever incremented again before it is read.
  char32_t current() const { return m_pointer < m_input.size() ? m_input[m_pointer] : kEof; }

  bool remaining_starts_with(char32_t c) const {
    // Looks at the code point after the pointer without moving it.
    return m_pointer + 1 < m_input.size() && m_input[m_pointer + 1] == c;
  }

  /// A buffered path segment, percent-encoded with the path set. A raw "." stays a ".", so the
  /// dot-segment tests see the same text the standard compares.
  static std::string to_path_segment(std::u32string_view buffer) { return encode(buffer, EncodeSet::path); }

  std::u32string m_input;
  std::size_t m_pointer = 0;
};

// Code points up to U+0020: every C0 control and the space.
bool is_c0_control_or_space(char32_t c) { return c <= 0x20; }

}  // namespace

bool Url::is_special() const { return is_special_scheme(scheme); }

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// The explicit port, or else the scheme's default; nothing for a scheme that has none.
std::optional<std::uint16_t> Url::effective_port() const {
  if (port) return port;
  return default_port(scheme);
}

std::string Url::host_and_port() const {
  // The parser drops a default port, so a port appears here only when it differs from the
  // scheme's.
  if (!port) return host;
  return fmt::format("{}:{}", host, *port);
}

std::string Url::href() const {
  std::string out = scheme + ":";
  if (has_host()) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += host_and_port();
  } else if (path.size() > 1 && path[0] == '/' && path[1] == '/') {
    out += "/.";
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

Result<std::string> domain_to_ascii(std::string_view domain) {
  std::string result;
  // Pure ASCII with no label starting "xn--" (in any case) is only lower-cased; anything else goes
  // through ICU's UTS #46 mapping.
  const bool ascii = std::all_of(domain.begin(), domain.end(), [](char c) { return (c & 0x80) == 0; });
  bool has_ace_label = false;
  for (std::string_view label : split_on_dots(domain)) {
    if (label.size() >= 4 && equals_ignoring_ascii_case(label.substr(0, 4), "xn--")) has_ace_label = true;
  }
  if (ascii && !has_ace_label) {
    // Plain ASCII needs no mapping beyond lower case.
    result.reserve(domain.size());
    for (char c : domain) result.push_back(static_cast<char>(ascii_lower(static_cast<unsigned char>(c))));
  } else {
    if (!decode_utf8(domain)) return fail("host is not valid UTF-8");
    UErrorCode status = U_ZERO_ERROR;
    // Opened on the first domain that needs mapping and kept for the rest of the process.
    static UIDNA* const idna = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII,
        &status);
    if (idna == nullptr || U_FAILURE(status)) return fail("IDNA is not available");
    // The URL rules switch off the hyphen and DNS length checks.
    constexpr std::uint32_t ignored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                      UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                      UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    // Four bytes per input byte plus 64 as a first guess; on overflow ICU reports the length it
    // needs, and the second attempt uses that size.
    std::string out(domain.size() * 4 + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
      UIDNAInfo info = UIDNA_INFO_INITIALIZER;
      status = U_ZERO_ERROR;
      const int length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                                out.data(), static_cast<int32_t>(out.size()), &info, &status);
      if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(static_cast<std::size_t>(length));
        continue;
      }
      // Any reported error outside the ignored set refuses the domain.
      if (U_FAILURE(status) || (static_cast<std::uint32_t>(info.errors) & ~ignored) != 0) {
        return fail("invalid international domain name");
      }
      out.resize(static_cast<std::size_t>(length));
      result = std::move(out);
      break;
    }
  }
  // Both paths end here: an empty result, such as from an empty domain, fails, and so does any
  // forbidden code point.
  if (result.empty()) return fail("empty host");
  for (char c : result) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return fail("forbidden code point in a host");
  }
  return result;
}

Result<Url> parse_url(std::string_view input) {
  auto decoded = decode_utf8(input);
  if (!decoded) return fail("URL is not valid UTF-8");
  std::u32string text = std::move(*decoded);
  // Leading and trailing C0 controls and spaces go; tabs and newlines anywhere go.
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_c0_control_or_space(text[begin])) ++begin;
  while (end > begin && is_c0_control_or_space(text[end - 1])) --end;
  std::u32string cleaned;
  cleaned.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') cleaned.push_back(text[i]);
  }
  return Parser(std::move(cleaned)).run();
}

}  // namespace vk::net
