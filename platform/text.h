// The string rules every phase relies on. Positions count from 1 and are 0 when
// a text is absent; trimming removes blanks (0x20) only, never TABs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

std::string_view rtrim(std::string_view s);
std::string_view ltrim(std::string_view s);
std::string_view alltrim(std::string_view s);

// Position (from 1) of the first occurrence of `needle` in `hay`; 0 when absent.
std::size_t at(std::string_view needle, std::string_view hay);
// Position (from 1) of the last occurrence of `needle` in `hay`; 0 when absent.
std::size_t rat(std::string_view needle, std::string_view hay);
bool contains(std::string_view hay, std::string_view needle);

// `s` from position `pos` to its end; position 0 counts as 1, past the end gives "".
std::string_view from(std::string_view s, std::size_t pos);
// The first `n` characters of `s`; "" when n <= 0, all of `s` when n exceeds it.
std::string_view left(std::string_view s, long long n);

// Non-exact less-than: an empty right side compares equal (false); otherwise the first
// differing unsigned byte decides and a shorter left side that matches is less.
bool lessThan(std::string_view a, std::string_view b);

// The emptiness test: no character, or only blanks, TABs and NULs.
bool isEmpty(std::string_view s);

// Text to number: leading blanks/TABs, sign, digits, fraction, exponent (only when
// digits follow), stopping at the first other character; 0 when no number is found.
double toNumber(std::string_view s);

// A whole counter as its bare decimal digits.
std::string wholeToText(long long n);

// ASCII letters compared without regard to case, as field names are matched; no locale.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// The parts of `s` between the separators; one part more than there are separators.
std::vector<std::string> split(std::string_view s, char separator);

std::string replaceAll(std::string_view s, std::string_view what, std::string_view with);
std::string blanks(std::size_t n);

}  // namespace platform::text
