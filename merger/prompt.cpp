// The prompt: a cleared screen, the question on row 13, and the answer evaluated into
// `var1`. An empty answer (nothing, or only blanks, TABs and NULs) leaves `var1`
// undefined; a failed evaluation has been reported and leaves it undefined too.
#include "merger/phases.h"
#include "platform/expression.h"
#include "platform/text.h"

namespace merger {

Value prompt(Runtime& rt) {
  platform::syncPoint(rt);
  rt.console->clearScreen();
  rt.console->clearRowFrom(12, 12);
  const std::string answer = rt.console->readLine("Number of files? ");
  if (platform::text::isEmpty(answer)) return {};
  return platform::evaluate(answer, rt.errors);
}

}  // namespace merger
