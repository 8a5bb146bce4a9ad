/*
 * Text helpers over string_view for field values: trimming, 1-based searches where 0 means not
 * found, slicing, byte-order comparison, lenient number parsing, splitting and replacing. Returned
 * views point into the argument's characters and live only as long as they do.
 */
#include "platform/text.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform::text {

std::string_view rtrim(std::string_view s) {
  // Fields are mostly padding: step over the blanks eight at a time.
  constexpr std::uint64_t kEightBlanks = 0x2020202020202020ull;
  std::size_t n = s.size();
  // memcpy reads the eight bytes with no alignment need, and since all eight bytes are the same
  // blank, byte order does not matter. Example: "AB" with ten blanks goes from n = 12 to 4 here,
  // then to 2 below.
  while (n >= 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + n - 8, 8);
    if (word != kEightBlanks) break;
    n -= 8;
  }
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

std::string_view ltrim(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

std::string_view alltrim(std::string_view s) { return ltrim(rtrim(s)); }

// Positions are 1-based: "b" in "abc" gives 2. An empty needle or no match gives 0.
std::size_t at(std::string_view needle, std::string_view hay) {
  if (needle.empty()) return 0;
  std::size_t p = hay.find(needle);
  return p == std::string_view::npos ? 0 : p + 1;
}

std::size_t rat(std::string_view needle, std::string_view hay) {
  if (needle.empty()) return 0;
  std::size_t p = hay.rfind(needle);
  return p == std::string_view::npos ? 0 : p + 1;
}

bool contains(std::string_view hay, std::string_view needle) { return at(needle, hay) != 0; }

std::string_view from(std::string_view s, std::size_t pos) {
  // Position 0 acts as 1, and a position past the end gives an empty view.
  if (pos == 0) pos = 1;
  if (pos > s.size()) return {};
  return s.substr(pos - 1);
}

std::string_view left(std::string_view s, long long n) {
  if (n <= 0) return {};
  // substr clamps an over-long count, so left("ab", 5) is "ab".
  return s.substr(0, static_cast<std::size_t>(n));
}

bool lessThan(std::string_view a, std::string_view b) {
  // An empty b is never greater. Otherwise bytes compare unsigned and a proper prefix is less, so
  // "AB" < "ABC".
  if (b.empty()) return false;
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto ca = static_cast<unsigned char>(a[i]);
    auto cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca < cb;
  }
  return a.size() < b.size();
}

bool isEmpty(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\0') return false;
  return true;
}

// Only leading blanks and tabs, a sign, digits, a fraction and an exponent with digits are copied
// for strtod, so anything after them is ignored: "  -12.5e3xyz" gives -12500, "1e" gives 1, "."
// and "abc" give 0.
double toNumber(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  std::string num;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) num += s[i++];
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') { num += s[i++]; ++digits; }
  if (i < s.size() && s[i] == '.') {
    std::size_t j = i + 1;
    std::string frac;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') frac += s[j++];
    if (digits > 0 || !frac.empty()) {
      num += '.';
      num += frac;
      digits += frac.size();
      i = j;
    }
  }
  if (digits == 0) return 0.0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    std::string exp = "e";
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp += s[j++];
    std::size_t expDigits = 0;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') { exp += s[j++]; ++expDigits; }
    if (expDigits > 0) num += exp;
  }
  return std::strtod(num.c_str(), nullptr);
}

std::string wholeToText(long long n) { return std::to_string(n); }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  constexpr auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

std::vector<std::string> split(std::string_view s, char separator) {
  std::vector<std::string> parts;
  for (;;) {
    // Each separator ends one part, so "a,,b" gives three parts, a trailing separator adds an
    // empty one, and an empty string gives one empty part.
    std::size_t at = s.find(separator);
    parts.emplace_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

std::string replaceAll(std::string_view s, std::string_view what, std::string_view with) {
  if (what.empty()) return std::string(s);
  std::string out;
  std::size_t pos = 0;
  // Matches are taken left to right without overlap: "aaa" with "aa" replaced by "b" gives "ba".
  for (;;) {
    std::size_t hit = s.find(what, pos);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(pos, hit - pos));
    out.append(with);
    pos = hit + what.size();
  }
  out.append(s.substr(pos));
  return out;
}

std::string blanks(std::size_t n) { return std::string(n, ' '); }

}  // namespace platform::text
