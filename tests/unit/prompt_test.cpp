/*
 * Checks merger::prompt through a console that logs its screen steps, returns a fixed answer and
 * records the first line of each alert. promptWith wires that console into a fresh Runtime as both
 * the screen and the error handler, runs the prompt and returns var1 together with both logs. The
 * tests cover the order of the screen steps, answers evaluated as expressions, blank answers that
 * leave var1 undefined without an alert, and a failed evaluation reported as error 307.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "merger/phases.h"

namespace {

using platform::Value;

// A console that logs what the prompt does to the screen, answers with a fixed text
// and ignores every alert.
class ScriptedConsole : public platform::Console {
 public:
  ScriptedConsole(platform::ErrorPath& errors, std::string answer)
      : Console(errors), answer_(std::move(answer)) {}

  void clearScreen() override { steps.push_back("clear"); }
  void clearRowFrom(int row, int column) override {
    steps.push_back("clear row " + std::to_string(row) + " from " + std::to_string(column));
  }
  std::string readLine(std::string_view prompt) override {
    steps.push_back("read '" + std::string(prompt) + "'");
    return answer_;
  }
  void finish() override {}
  void alert(const std::vector<std::string>& message, const platform::Diagnostics&) override {
    alerts.push_back(message.at(0));
  }

  std::vector<std::string> steps;
  std::vector<std::string> alerts;

 protected:
  void showLine(std::string_view) override {}

 private:
  std::string answer_;
};

struct PromptOutcome {
  Value var1;
  std::vector<std::string> steps;
  std::vector<std::string> alerts;
};

PromptOutcome promptWith(const std::string& answer) {
  platform::Runtime rt;
  auto console = std::make_unique<ScriptedConsole>(rt.errors, answer);
  // The reference is taken before the move so the logs stay reachable once rt owns the console;
  // moving the unique_ptr leaves the console object where it is.
  ScriptedConsole& scripted = *console;
  rt.console = std::move(console);
  rt.errors.setHandler(&scripted);
  Value var1 = merger::prompt(rt);
  // The logs are copied out here, before rt and its console are destroyed at the end of the call.
  return {std::move(var1), scripted.steps, scripted.alerts};
}

TEST(PromptTest, ClearsTheScreenThenAsksOnRowThirteen) {
  const PromptOutcome outcome = promptWith("3");
  EXPECT_EQ(outcome.steps, (std::vector<std::string>{"clear", "clear row 12 from 12",
                                                 "read 'Number of files? '"}));
}

TEST(PromptTest, EvaluatesTheAnswer) {
  // Blanks around an expression are allowed, and ".T." gives a bool, not a number.
  EXPECT_EQ(std::get<double>(promptWith(" 2+1 ").var1), 3.0);
  EXPECT_EQ(std::get<double>(promptWith("2.5").var1), 2.5);
  EXPECT_EQ(std::get<bool>(promptWith(".T.").var1), true);
}

// An empty answer is not evaluated (it would fail as a syntax error): `var1` just stays
// undefined and the load reports it.
TEST(PromptTest, EmptyAnswerLeavesVar1UndefinedWithoutAnAlert) {
  // The last answer is built with an explicit length so that its NUL byte is kept; the test
  // expects it to count as blank, like the tab.
  const std::vector<std::string> answers = {"", "   ", " \t ", std::string("\0 ", 2)};
  for (const std::string& answer : answers) {
    SCOPED_TRACE(answer);
    const PromptOutcome outcome = promptWith(answer);
    EXPECT_TRUE(platform::isUndefined(outcome.var1));
    EXPECT_TRUE(outcome.alerts.empty());
  }
}

TEST(PromptTest, FailedEvaluationIsReportedAndLeavesVar1Undefined) {
  const PromptOutcome outcome = promptWith("foo");
  EXPECT_TRUE(platform::isUndefined(outcome.var1));
  EXPECT_EQ(outcome.alerts, (std::vector<std::string>{"Run-time error 307 in korvinta"}));
}

}  // namespace
