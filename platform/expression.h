// Expression evaluation for the typed answer, and the two operations the load's loop
// condition is made of (`c1` <= `var1`, then "is it a logical?").
//
// The language: numeric literals (leading point, decimals, exponent), + - * /, unary
// signs, parentheses, blanks; .T. .F. .Y. .N. in any case; the comparisons
// = == <> != # < <= > >=; .AND. .OR. .NOT.; texts in '..' or "..". Names and calls
// parse, but no variable and no function exists for an answer: evaluating one fails.
//
// Every failure goes through ErrorPath::raise and the result is then the undefined
// Value (also when the user ignored the error):
//   307 a name            "access of undefined variable NAME;evaluating expression:;'ANSWER'"
//   308 a function call   "access of undefined function NAME;evaluating expression:;'ANSWER'"
//   309 anything that does not parse, and any result that is not a finite number
//       (1/0, overflow), so that the load can never loop without end:
//                         "evaluating expression:;'ANSWER'"
//   201 operands of the wrong type, e.g. 'a'+1 or .NOT. 3:
//                         "in plus '+' operation;evaluating expression:;'ANSWER'"
#pragma once

#include <string_view>

#include "platform/error.h"
#include "platform/value.h"

namespace platform {

Value evaluate(std::string_view expression, ErrorPath& errors);

// The `<=` operation. Numbers and logicals compare as numbers (a logical counts as 1 when
// true, 0 when false); two texts compare as texts (non-exact, as `=` does). Any other
// pair, an undefined side included, is error 201 "in less than or equal '<=' operation"
// and gives the undefined Value.
Value lessOrEqual(const Value& a, const Value& b, ErrorPath& errors);

// A loop or branch condition: a logical gives itself; anything else is error 202
// "expected logical for condition" and counts as false.
bool conditionHolds(const Value& condition, ErrorPath& errors);

}  // namespace platform
