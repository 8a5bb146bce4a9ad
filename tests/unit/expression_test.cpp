/*
 * Checks platform::evaluate, lessOrEqual and conditionHolds against tables of inputs and expected
 * outcomes. SetUp routes every alert raised through the fixture's ErrorPath into a RecordingAlerts
 * handler. Each test then compares either the value or the recorded alerts. show() turns a value
 * into one string that carries both its type and its content. raised() parses each recorded alert
 * back into an error number and its joined detail lines. Every failing case checks for an
 * undefined value with exactly one alert, and setting the handler's abort flag turns an alert into
 * a thrown RunAborted.
 */
#include "platform/expression.h"

#include <gtest/gtest.h>

#include "support/merge_fixture.h"

#include <random>
#include <string>
#include <vector>

namespace {

using platform::Value;

// One recorded alert, reduced to what the error tables compare: the three-digit error number and
// the alert's lines from the third on.
struct Raised {
  int number;
  std::string detail;  // the detail lines joined again by ';'
};

class ExpressionTest : public ::testing::Test {
 protected:
  // Without this handler nothing would reach alerts, and raised() and every empty-alert check
  // would read an empty list.
  void SetUp() override { errors.setHandler(&alerts); }

  std::vector<Raised> raised() const {
    std::vector<Raised> all;
    for (const auto& m : alerts.alerts) {
      // Header: "<kind> error NNN in <place>"; then the description; then the detail lines.
      const std::size_t at = m.at(0).find(" error ");
      Raised r{std::stoi(m[0].substr(at + 7, 3)), ""};
      for (std::size_t i = 2; i < m.size(); ++i) r.detail += (i > 2 ? ";" : "") + m[i];
      all.push_back(r);
    }
    return all;
  }

  platform::ErrorPath errors;
  testsupport::RecordingAlerts alerts;
};

// The type is part of the string, so 1.0 against true fails even where a numeric comparison would
// not. std::to_string prints six decimals: 0.015 shows as "number 0.015000", and digits past the
// sixth are not compared.
std::string show(const Value& v) {
  if (std::holds_alternative<double>(v)) return "number " + std::to_string(std::get<double>(v));
  if (std::holds_alternative<bool>(v)) return std::get<bool>(v) ? ".T." : ".F.";
  if (std::holds_alternative<std::string>(v)) return "text '" + std::get<std::string>(v) + "'";
  return "undefined";
}

struct ValueCase {
  std::string expression;
  Value expected;
};

// The answers of the prompt's evaluation table that give a value, and the rest of the
// language: literals, precedence, associativity, comparisons, logical operators.
TEST_F(ExpressionTest, EvaluatesAnswersToTheirValues) {
  // "1e-999" and a 400-zero fraction underflow quietly to 0, while their overflowing counterparts
  // are 309 in the next test. Because = is non-exact for texts, "'abc' = 'ab'" holds, which is
  // also why "'abc' > 'ab'" and "'abc' <> 'ab'" are false.
  const std::vector<ValueCase> cases = {
      // The evaluation table.
      {"3", 3.0}, {"2+1", 3.0}, {"  3  ", 3.0}, {"\t3 \t", 3.0}, {"2.5", 2.5}, {"0", 0.0},
      {"-1", -1.0}, {"'abc'", std::string("abc")}, {"\"a'b\"", std::string("a'b")},
      {"''", std::string()}, {".T.", true}, {".f.", false}, {".y.", true}, {".N.", false},
      // Numeric literals.
      {".5", 0.5}, {"3.", 3.0}, {"1e3", 1000.0}, {"1.5E-2", 0.015}, {"2.5e+1", 25.0},
      {"007", 7.0}, {"1e-999", 0.0}, {"0." + std::string(400, '0') + "1", 0.0},
      // Arithmetic, precedence, associativity, signs, parentheses.
      {"2*3+4", 10.0}, {"2+3*4", 14.0}, {"(2+3)*4", 20.0}, {"7-2-1", 4.0}, {"8/2/2", 2.0},
      {"-2*3", -6.0}, {"2*-3", -6.0}, {"- -2", 2.0}, {"+3", 3.0}, {"-(1+2)", -3.0},
      {" ( 1 + 2 ) / 4 ", 0.75},
      // Comparisons of numbers; a logical counts as 1 or 0.
      {"1 = 1", true}, {"1 == 1.0", true}, {"1 <> 2", true}, {"1 != 1", false},
      {"1 # 2", true}, {"1<2", true}, {"2<=2", true}, {"3>2", true}, {"2>=3", false},
      {"1+1 = 2", true}, {".T. = 1", true}, {".F. < .T.", true},
      // Comparisons of texts: = is non-exact, == exact.
      {"'abc' = 'ab'", true}, {"'ab' = 'abc'", false}, {"'abc' = ''", true},
      {"'abc' == 'ab'", false}, {"'abc' == 'abc'", true}, {"'abc' <> 'ab'", false},
      {"'a' < 'b'", true}, {"'b' <= 'a'", false}, {"'abc' > 'ab'", false},
      // Logical operators: .NOT. binds looser than a comparison, .AND. tighter than .OR.
      {".T. .AND. .F.", false}, {".t. .or. .f.", true}, {".NOT. .F.", true},
      {".not. 1 = 2", true}, {".T. .OR. .F. .AND. .F.", true}, {"(1<2).AND.(2<3)", true},
      {".NOT. .NOT. .T.", true},
  };
  // All cases share one alert list, so the check after the loop proves that no case raised
  // anything.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    const Value v = platform::evaluate(c.expression, errors);
    EXPECT_EQ(show(v), show(c.expected));
  }
  EXPECT_TRUE(alerts.alerts.empty());
}

struct ErrorCase {
  std::string expression;
  int number;
  std::string detail;
};

TEST_F(ExpressionTest, FailuresRaiseTheirErrorAndGiveNoValue) {
  // The two detail lines that end every evaluation failure, joined by raised(): "evaluating
  // expression:" and then the input in single quotes. Each case appends the input and the closing
  // quote.
  const std::string syntax = "evaluating expression:;'";
  // Numbers used: 307 is an undefined variable, 308 an undefined function, 309 input that does not
  // parse or a result that is not finite, and 201 an operand of the wrong type. Only 307, 308 and
  // 201 put a line of their own before the expression lines.
  const std::vector<ErrorCase> cases = {
      // Names and calls, as typed.
      {"foo", 307, "access of undefined variable foo;" + syntax + "foo'"},
      {" FooBar + 1", 307, "access of undefined variable FooBar;" + syntax + " FooBar + 1'"},
      {"foo(1)", 308, "access of undefined function foo;" + syntax + "foo(1)'"},
      {"Foo ( )", 308, "access of undefined function Foo;" + syntax + "Foo ( )'"},
      {"f(1, 2) * 3", 308, "access of undefined function f;" + syntax + "f(1, 2) * 3'"},
      // A call's arguments are evaluated before the call.
      {"foo(bar)", 307, "access of undefined variable bar;" + syntax + "foo(bar)'"},
      // What does not parse is 309, also when an earlier part would fail to evaluate.
      {"3+", 309, syntax + "3+'"},
      {"foo +", 309, syntax + "foo +'"},
      {"(3", 309, syntax + "(3'"},
      {"3)", 309, syntax + "3)'"},
      {"()", 309, syntax + "()'"},
      {"", 309, syntax + "'"},
      {"3 4", 309, syntax + "3 4'"},
      {"'abc", 309, syntax + "'abc'"},
      {".X.", 309, syntax + ".X.'"},
      {".T", 309, syntax + ".T'"},
      {"1e", 309, syntax + "1e'"},
      {"2 ** 3", 309, syntax + "2 ** 3'"},
      {"!3", 309, syntax + "!3'"},
      {"3,4", 309, syntax + "3,4'"},
      {"f(1,)", 309, syntax + "f(1,)'"},
      {"0x10", 309, syntax + "0x10'"},
      {"3;4", 309, syntax + "3;4'"},
      // A result that is not finite.
      {"1/0", 309, syntax + "1/0'"},
      {"0/0", 309, syntax + "0/0'"},
      {"1e308*10", 309, syntax + "1e308*10'"},
      {"1e308*10 > 0", 309, syntax + "1e308*10 > 0'"},
      {"1e999", 309, syntax + "1e999'"},
      {"1" + std::string(400, '0'), 309, syntax + "1" + std::string(400, '0') + "'"},
      // Operands of the wrong type.
      {"'a'+1", 201, "in plus '+' operation;" + syntax + "'a'+1'"},
      {".NOT. 3", 201, "in logical not '.NOT.' operation;" + syntax + ".NOT. 3'"},
      {"1 < 'a'", 201, "in less than '<' operation;" + syntax + "1 < 'a''"},
      {"3.AND..T.", 201, "in logical and '.AND.' operation;" + syntax + "3.AND..T.'"},
      {"-'a'", 201, "in unary minus '-' operation;" + syntax + "-'a''"},
      {".T. + 1", 201, "in plus '+' operation;" + syntax + ".T. + 1'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    // Cleared per case so that raised() sees only this expression's alert. The ASSERT stops the
    // case before all[0] is read when the count is not one.
    alerts.alerts.clear();
    const Value v = platform::evaluate(c.expression, errors);
    EXPECT_TRUE(platform::isUndefined(v)) << show(v);
    const auto all = raised();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].number, c.number);
    EXPECT_EQ(all[0].detail, c.detail);
  }
}

// Unlike raised(), this compares the unjoined lines: the header with the error number, the
// description, then each detail line on its own.
TEST_F(ExpressionTest, AlertShowsTheDetailOnLinesOfTheirOwn) {
  platform::evaluate("foo(1)", errors);
  ASSERT_EQ(alerts.alerts.size(), 1u);
  EXPECT_EQ(alerts.alerts[0],
            (std::vector<std::string>{"Run-time error 308 in korvinta", "undefined function",
                                      "access of undefined function foo",
                                      "evaluating expression:", "'foo(1)'"}));
}

// With abort set, the handler throws out of the alert, so neither call returns. conditionHolds on
// an undefined value raises an alert (202, as ConditionHoldsOnlyForTrue shows), and that alert is
// what throws here.
TEST_F(ExpressionTest, AbortAtAnAlertLeavesTheEvaluation) {
  alerts.abort = true;
  EXPECT_THROW(platform::evaluate("foo", errors), platform::RunAborted);
  EXPECT_THROW(platform::conditionHolds(Value(), errors), platform::RunAborted);
}

// Each input nests 200000 levels deep, so depth itself is what is exercised, and every input must
// still give its value with no alert.
TEST_F(ExpressionTest, DeepNestingAndLongInputUseNoCallStack) {
  const std::size_t depth = 200000;
  EXPECT_EQ(show(platform::evaluate(std::string(depth, '(') + "1" + std::string(depth, ')'),
                                    errors)),
            show(1.0));
  std::string rightNested;
  for (std::size_t i = 0; i < depth; ++i) rightNested += "1+(";
  rightNested += "1" + std::string(depth, ')');
  // Nesting "1+(" depth times and closing with one more 1 adds depth + 1 ones: 200001.
  EXPECT_EQ(show(platform::evaluate(rightNested, errors)), show(double(depth + 1)));
  // The count of unary minus signs is even, so the result is +1. The same holds for the even count
  // of .NOT. below, which gives .T.
  EXPECT_EQ(show(platform::evaluate(std::string(depth, '-') + "1", errors)), show(1.0));
  std::string nots;
  for (std::size_t i = 0; i < depth; ++i) nots += ".NOT.";
  EXPECT_EQ(show(platform::evaluate(nots + ".T.", errors)), show(true));
  EXPECT_TRUE(alerts.alerts.empty());

  // Four million unmatched "(" and a 200000-letter name whose call is never closed each give an
  // undefined value and one 309.
  EXPECT_TRUE(platform::isUndefined(platform::evaluate(std::string(4'000'000, '('), errors)));
  EXPECT_TRUE(platform::isUndefined(platform::evaluate(std::string(depth, 'f') + "(", errors)));
  ASSERT_EQ(raised().size(), 2u);
  EXPECT_EQ(raised()[0].number, 309);
  EXPECT_EQ(raised()[1].number, 309);
}

// Arbitrary bytes, weighted towards the language's own characters: every input gives
// a value without an alert, or no value with exactly one.
TEST_F(ExpressionTest, ArbitraryInputGivesAValueOrOneError) {
  const std::string alphabet = "0123456789.eE+-*/()=<>!#,'\" \tTFYNandortfx_";
  // The fixed seed makes the same 20000 inputs on every run, so a failure reproduces. Inputs are 0
  // to 23 bytes long, and about one byte in eight is any of the 256 byte values.
  std::mt19937 random(20240611);
  for (int i = 0; i < 20000; ++i) {
    std::string input;
    const int length = static_cast<int>(random() % 24);
    for (int k = 0; k < length; ++k)
      input += random() % 8 == 0 ? static_cast<char>(random() % 256)
                                 : alphabet[random() % alphabet.size()];
    alerts.alerts.clear();
    const Value v = platform::evaluate(input, errors);
    // The input is printed on failure. The assertion ties the two outcomes together: a value with
    // no alert, or an undefined value with one alert.
    ASSERT_EQ(alerts.alerts.size(), platform::isUndefined(v) ? 1u : 0u) << input;
  }
}

struct CompareCase {
  Value left;
  Value right;
  bool expected;
};

TEST_F(ExpressionTest, LessOrEqualComparesNumbersAndLogicals) {
  // A logical counts as 1 or 0 here: 1 <= .T. holds and 2 <= .T. does not. Two texts are compared
  // as well, with "ab" <= "abc" holding.
  const std::vector<CompareCase> cases = {
      {1.0, 3.0, true},  {3.0, 3.0, true},   {4.0, 3.0, false}, {2.0, 2.5, true},
      {3.0, 2.5, false}, {1.0, true, true},  {2.0, true, false}, {1.0, false, false},
      {0.0, false, true}, {1.0, -1.0, false}, {std::string("ab"), std::string("abc"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(show(c.left) + " <= " + show(c.right));
    EXPECT_EQ(show(platform::lessOrEqual(c.left, c.right, errors)), show(c.expected));
  }
  EXPECT_TRUE(alerts.alerts.empty());
}

// An undefined right operand and a number against a text both give 201. The detail is the
// operation line alone, with no expression lines, since no text expression is evaluated.
TEST_F(ExpressionTest, LessOrEqualOfAnythingElseIs201) {
  for (const Value& right : {Value(), Value(std::string("3"))}) {
    SCOPED_TRACE(show(right));
    alerts.alerts.clear();
    EXPECT_TRUE(platform::isUndefined(platform::lessOrEqual(1.0, right, errors)));
    const auto all = raised();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].number, 201);
    EXPECT_EQ(all[0].detail, "in less than or equal '<=' operation");
  }
}

// Only the logical true holds. A number 1 is not taken as true here, although comparisons count
// .T. as 1, and each non-logical value gives false with one 202.
TEST_F(ExpressionTest, ConditionHoldsOnlyForTrue) {
  EXPECT_TRUE(platform::conditionHolds(true, errors));
  EXPECT_FALSE(platform::conditionHolds(false, errors));
  EXPECT_TRUE(alerts.alerts.empty());
  for (const Value& v : {Value(), Value(1.0), Value(std::string("T"))}) {
    SCOPED_TRACE(show(v));
    alerts.alerts.clear();
    EXPECT_FALSE(platform::conditionHolds(v, errors));
    const auto all = raised();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].number, 202);
    EXPECT_EQ(all[0].detail, "expected logical for condition");
  }
}

// The load's first loop condition after an empty answer: 201, then 202, then the loop
// does not run.
TEST_F(ExpressionTest, LoopConditionOnUndefinedRaises201Then202AndFails) {
  const Value var1;
  const double c1 = 1;
  EXPECT_FALSE(platform::conditionHolds(platform::lessOrEqual(c1, var1, errors), errors));
  const auto all = raised();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].number, 201);
  EXPECT_EQ(all[1].number, 202);
  EXPECT_EQ(alerts.alerts[0][0], "Run-time error 201 in korvinta");
  EXPECT_EQ(alerts.alerts[0][1], "data type mismatch");
  EXPECT_EQ(alerts.alerts[1][1], "illegal operation on data type");
}

}  // namespace
