// A value of the system's expression language: undefined (or failed), a number,
// a logical value or a text.
#pragma once

#include <string>
#include <variant>

namespace platform {

using Value = std::variant<std::monostate, double, bool, std::string>;

inline bool isUndefined(const Value& v) { return std::holds_alternative<std::monostate>(v); }

}  // namespace platform
