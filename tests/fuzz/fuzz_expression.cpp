// Arbitrary answers to "Number of files? " through the evaluator and the load's loop
// condition. Deep nesting must cost heap, not stack.
//
// Checked for every answer:
// - a number that comes out is finite (the load counts up to it);
// - no value comes out only after an alert: an undefined result was reported;
// - the loop condition `c1` <= `var1` either holds, fails, or was reported;
// - aborting at the first alert throws exactly when ignoring meets an alert.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "fuzz_support.h"
#include "platform/error.h"
#include "platform/expression.h"

namespace {

using fuzzsupport::require;

struct Outcome {
  platform::Value value;
  int alerts = 0;
};

Outcome evaluateIgnoring(std::string_view answer) {
  platform::ErrorPath errors;
  fuzzsupport::User user(/*abortAtFirst=*/false);
  errors.setHandler(&user);
  Outcome out{platform::evaluate(answer, errors), 0};
  out.alerts = user.alerts();
  return out;
}

void checkLoopCondition(const platform::Value& var1) {
  platform::ErrorPath errors;
  fuzzsupport::User user(/*abortAtFirst=*/false);
  errors.setHandler(&user);
  platform::Value condition = platform::lessOrEqual(platform::Value(1.0), var1, errors);
  bool holds = platform::conditionHolds(condition, errors);
  const bool comparable = std::holds_alternative<double>(var1) || std::holds_alternative<bool>(var1);
  require(comparable || user.alerts() > 0, "a value the loop can't compare passed silently");
  if (comparable) {
    require(user.alerts() == 0, "a number or logical failed the loop condition");
    double limit = std::holds_alternative<bool>(var1) ? (std::get<bool>(var1) ? 1.0 : 0.0) : std::get<double>(var1);
    require(holds == (1.0 <= limit), "the loop condition disagrees with 1 <= var1");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);

  Outcome ignored = evaluateIgnoring(answer);
  if (const double* number = std::get_if<double>(&ignored.value))
    require(std::isfinite(*number), "a number that is not finite came out");
  if (std::holds_alternative<std::monostate>(ignored.value))
    require(ignored.alerts > 0, "no value and no alert");
  checkLoopCondition(ignored.value);

  platform::ErrorPath errors;
  fuzzsupport::User user(/*abortAtFirst=*/true);
  errors.setHandler(&user);
  bool aborted = false;
  try {
    platform::evaluate(answer, errors);
  } catch (const platform::RunAborted&) {
    aborted = true;
  }
  require(aborted == (ignored.alerts > 0), "Abort and Ignore disagree on whether the answer fails");
  return 0;
}
