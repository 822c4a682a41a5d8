/*
 * Turns text such as "1.2.3-rc.1+b5" into a LanyxVersion and panics, quoting the text, when it
 * does not parse. parse_version moves one view from front to back: take_number eats the digits of
 * each part, and what remains after the third part is checked as a suffix. The error string
 * carries the state, so a failure in the numbers skips the suffix check. version() parses the
 * built-in text on its first call and returns copies of that result.
 */
#include "lanyx_utils/version.hpp"

#include <fmt/format.h>

#include <charconv>
#include <limits>
#include <string>

#include "lanyx_utils/panic.hpp"

namespace lanyx_utils::version {
namespace {

// One numeric identifier of a semantic version: digits, no leading zero.
bool take_number(std::string_view& rest, uint64_t& out, std::string& error) {
  size_t n = 0;
  while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
  if (n == 0) {
    error = rest.empty()
                ? "unexpected end of input while parsing version number"
                : fmt::format("unexpected character '{}' while parsing version number", rest[0]);
    return false;
  }
  // A lone "0" passes; "01" is refused.
  if (n > 1 && rest[0] == '0') {
    error = "invalid leading zero in version number";
    return false;
  }
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + n, out);
  // The range holds at least one digit and nothing else, so overflow past 64 bits is the one way
  // to fail here.
  if (ec != std::errc()) {
    error = "value out of range in version number";
    return false;
  }
  rest.remove_prefix(size_t(end - rest.data()));
  return true;
}

bool valid_suffix(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

LanyxVersion parse_version(std::string_view text) {
  std::string_view rest = text;
  uint64_t parts[3];
  std::string error;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (rest.empty() || rest[0] != '.') {
        error = "expected '.' after version number";
        break;
      }
      rest.remove_prefix(1);
    }
    if (!take_number(rest, parts[i], error)) break;
  }
  if (error.empty() && !rest.empty()) {
    // Without a '+', find gives npos and substr takes the whole rest. For "-rc.1+b5" pre is
    // "-rc.1" and the build part "b5".
    size_t plus = rest.find('+');
    std::string_view pre = rest.substr(0, plus);
    if (!pre.empty() && (pre[0] != '-' || !valid_suffix(pre.substr(1))))
      error = "unexpected trailing characters";
    if (plus != std::string_view::npos && !valid_suffix(rest.substr(plus + 1)))
      error = "invalid build metadata";
  }
  if (!error.empty())
    panic(fmt::format("failed to parse \"{}\" as semantic version number: {}", text, error));
  LanyxVersion v;
  v.text = text;
  uint32_t* fields[3] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    // Parts are read as 64 bits, so 4294967296 gets through take_number and is refused here with
    // its value in the message.
    if (parts[i] > std::numeric_limits<uint32_t>::max()) {
      panic(fmt::format("version number {} of \"{}\" does not fit in 32 bits", parts[i], text));
    }
    *fields[i] = uint32_t(parts[i]);
  }
  return v;
}

LanyxVersion version() {
  static const LanyxVersion built = parse_version(kLanyxVersionText);
  return built;
}

}  // namespace lanyx_utils::version
