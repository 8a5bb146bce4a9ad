// The evaluator reads the expression once, left to right, with two explicit stacks (the
// operators still waiting for their right side, and the values computed so far), so an
// answer of any length or nesting depth costs heap, never call stack.
//
// Evaluation happens while parsing. The first failure of evaluation (a name, a call, a
// type mismatch, a result that is not finite) is remembered and stops the computing,
// but the parsing goes on: an answer that does not parse is error 309 even when an
// earlier part of it would have failed to evaluate, as with a compile step before a run.
//
// Semantics chosen for the operators:
// - + - * / and the signs take numbers only; a result that is not finite is 309.
// - Comparisons: numbers and logicals compare as numbers (a logical counts as 1 or 0),
//   the same rule the load's `c1` <= `var1` uses; two texts compare byte by byte, `=`
//   non-exactly (the right side is a prefix of the left, an empty right side always
//   matches), `==` exactly; <> != # are the negation of `=`. Any other pair is 201.
// - .AND. .OR. .NOT. take logicals only; both sides are always evaluated.
// - Names and calls parse, but none exists: 307 and 308. A call's arguments are
//   evaluated before the call, so their failures come first.
#include "platform/expression.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

namespace {

enum class Op {
  Or, And, Not,
  Equal, ExactEqual, NotEqual, Less, LessEqual, Greater, GreaterEqual,
  Plus, Minus, Times, Divide,
  Negate, Affirm,
};

struct OpInfo {
  int precedence;  // higher binds tighter
  bool prefix;
  std::string_view name;  // as the failure's detail names the operation
};

// In the order of Op.
constexpr std::array<OpInfo, 16> kOps{{
    {1, false, "logical or '.OR.'"},
    {2, false, "logical and '.AND.'"},
    {3, true, "logical not '.NOT.'"},
    {4, false, "equal '='"},
    {4, false, "exactly equal '=='"},
    {4, false, "not equal '<>'"},
    {4, false, "less than '<'"},
    {4, false, "less than or equal '<='"},
    {4, false, "greater than '>'"},
    {4, false, "greater than or equal '>='"},
    {5, false, "plus '+'"},
    {5, false, "minus '-'"},
    {6, false, "multiply '*'"},
    {6, false, "divide '/'"},
    {7, true, "unary minus '-'"},
    {7, true, "unary plus '+'"},
}};

static_assert(kOps.size() == static_cast<std::size_t>(Op::Affirm) + 1, "one entry per Op");

const OpInfo& info(Op op) { return kOps[static_cast<std::size_t>(op)]; }

// ---------------------------------------------------------------------------------
// Failures and the operations on values.

struct Failure {
  int number;
  std::string detail;  // without the expression part that evaluate() appends
};

using Outcome = std::variant<Value, Failure>;

Failure syntaxError() { return {kSyntaxError, ""}; }
Failure typeMismatch(Op op) { return {kDataTypeMismatch, "in " + std::string(info(op).name) + " operation"}; }

std::optional<double> asNumber(const Value& v) {
  if (const double* d = std::get_if<double>(&v)) return *d;
  if (const bool* b = std::get_if<bool>(&v)) return *b ? 1.0 : 0.0;
  return std::nullopt;
}

bool textEqual(std::string_view a, std::string_view b) { return a.substr(0, b.size()) == b; }

template <typename T>
bool ordered(Op op, const T& a, const T& b, bool equal) {
  switch (op) {
    case Op::Equal: case Op::ExactEqual: return equal;
    case Op::NotEqual: return !equal;
    case Op::Less: return !equal && a < b;
    case Op::LessEqual: return equal || a < b;
    case Op::Greater: return !equal && b < a;
    case Op::GreaterEqual: return equal || b < a;
    default: return false;
  }
}

// A comparison; nullopt when the two values cannot be compared.
std::optional<bool> compare(Op op, const Value& a, const Value& b) {
  const auto x = asNumber(a), y = asNumber(b);
  if (x && y) return ordered(op, *x, *y, *x == *y);
  const auto* s = std::get_if<std::string>(&a);
  const auto* t = std::get_if<std::string>(&b);
  if (s == nullptr || t == nullptr) return std::nullopt;
  const std::string_view left = *s, right = *t;
  const bool equal = op == Op::ExactEqual ? left == right : textEqual(left, right);
  return ordered(op, left, right, equal);
}

Outcome arithmetic(Op op, double x, double y) {
  if (op == Op::Divide && y == 0) return syntaxError();
  double r = 0;
  switch (op) {
    case Op::Plus: r = x + y; break;
    case Op::Minus: r = x - y; break;
    case Op::Times: r = x * y; break;
    case Op::Divide: r = x / y; break;
    default: break;
  }
  // Not finite: an overflow. The load would never end with it, so the evaluation fails.
  if (!std::isfinite(r)) return syntaxError();
  return Value(r);
}

Outcome binary(Op op, const Value& a, const Value& b) {
  switch (op) {
    case Op::Or:
    case Op::And: {
      const bool* p = std::get_if<bool>(&a);
      const bool* q = std::get_if<bool>(&b);
      if (p == nullptr || q == nullptr) return typeMismatch(op);
      return Value(op == Op::And ? (*p && *q) : (*p || *q));
    }
    case Op::Plus: case Op::Minus: case Op::Times: case Op::Divide: {
      const double* x = std::get_if<double>(&a);
      const double* y = std::get_if<double>(&b);
      if (x == nullptr || y == nullptr) return typeMismatch(op);
      return arithmetic(op, *x, *y);
    }
    default: {
      const auto result = compare(op, a, b);
      if (!result) return typeMismatch(op);
      return Value(*result);
    }
  }
}

Outcome unary(Op op, const Value& a) {
  if (op == Op::Not) {
    const bool* p = std::get_if<bool>(&a);
    if (p == nullptr) return typeMismatch(op);
    return Value(!*p);
  }
  const double* x = std::get_if<double>(&a);
  if (x == nullptr) return typeMismatch(op);
  return Value(op == Op::Negate ? -*x : *x);
}

// ---------------------------------------------------------------------------------
// Tokens.

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameWord(std::string_view typed, std::string_view word) {
  if (typed.size() != word.size()) return false;
  for (std::size_t i = 0; i < typed.size(); ++i)
    if (upper(typed[i]) != word[i]) return false;
  return true;
}

struct Token {
  enum class Kind { End, Invalid, Number, Text, Logical, Name, Open, Close, Comma, Operator };
  Kind kind = Kind::End;
  std::string_view spelling;  // a name as typed; a text without its quotes
  double number = 0;
  bool logical = false;
  Op op = Op::Plus;  // Plus and Minus stand for the signs too; the parser tells them apart
};

Token tokenOf(Token::Kind kind, std::string_view spelling = {}) {
  Token t;
  t.kind = kind;
  t.spelling = spelling;
  return t;
}

Token operatorToken(Op op) {
  Token t = tokenOf(Token::Kind::Operator);
  t.op = op;
  return t;
}

// A literal that from_chars finds out of range: which side of the range, from the
// position of its first significant digit and its exponent.
double outOfRange(std::string_view literal) {
  const std::size_t e = literal.find_first_of("eE");
  const std::string_view mantissa = literal.substr(0, e);
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return 0;
  long long magnitude = first < point ? static_cast<long long>(point - first) - 1
                                      : -static_cast<long long>(first - point);
  if (e != std::string_view::npos) {
    std::string_view digits = literal.substr(e + 1);
    const bool negative = digits.front() == '-';
    if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
    long long exponent = 0;
    for (char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000'000LL);
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude > 0 ? HUGE_VAL : 0.0;
}

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  Token next() {
    skipBlanks();
    if (pos_ >= text_.size()) return {};
    const char c = text_[pos_];
    if (isDigit(c) || (c == '.' && isDigit(at(pos_ + 1)))) return number();
    if (c == '.') return dotWord();
    if (isLetter(c)) return name();
    if (c == '\'' || c == '"') return quoted(c);
    return punctuation();
  }

  // Takes an opening or closing parenthesis when it comes next (after blanks).
  bool take(char paren) {
    skipBlanks();
    if (at(pos_) != paren) return false;
    ++pos_;
    return true;
  }

 private:
  char at(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }
  void skipBlanks() {
    while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
  }
  void skipDigits() {
    while (isDigit(at(pos_))) ++pos_;
  }

  Token invalid() { return tokenOf(Token::Kind::Invalid); }

  // Digits, a point and more digits, an exponent only when digits follow it. A point
  // followed by a letter is left for what follows (3.AND. is 3 .AND.).
  Token number() {
    const std::size_t start = pos_;
    skipDigits();
    if (at(pos_) == '.' && !isLetter(at(pos_ + 1))) {
      ++pos_;
      skipDigits();
    }
    if (at(pos_) == 'e' || at(pos_) == 'E') {
      const std::size_t sign = (at(pos_ + 1) == '+' || at(pos_ + 1) == '-') ? 1 : 0;
      if (isDigit(at(pos_ + 1 + sign))) {
        pos_ += 1 + sign;
        skipDigits();
      }
    }
    const std::string_view literal = text_.substr(start, pos_ - start);
    Token t = tokenOf(Token::Kind::Number);
    const auto [end, ec] =
        std::from_chars(literal.data(), literal.data() + literal.size(), t.number);
    if (ec == std::errc::result_out_of_range) t.number = outOfRange(literal);
    else if (ec != std::errc() || end != literal.data() + literal.size()) return invalid();
    return t;
  }

  // .T. .F. .Y. .N. .AND. .OR. .NOT., in any case.
  Token dotWord() {
    std::size_t end = pos_ + 1;
    while (end < text_.size() && isLetter(text_[end])) ++end;
    if (at(end) != '.') return invalid();
    const std::string_view word = text_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
    Token t = tokenOf(Token::Kind::Logical);
    if (sameWord(word, "T") || sameWord(word, "Y")) t.logical = true;
    else if (sameWord(word, "F") || sameWord(word, "N")) t.logical = false;
    else if (sameWord(word, "AND")) t = operatorToken(Op::And);
    else if (sameWord(word, "OR")) t = operatorToken(Op::Or);
    else if (sameWord(word, "NOT")) t = operatorToken(Op::Not);
    else return invalid();
    return t;
  }

  Token name() {
    const std::size_t start = pos_;
    while (isLetter(at(pos_)) || isDigit(at(pos_))) ++pos_;
    return tokenOf(Token::Kind::Name, text_.substr(start, pos_ - start));
  }

  Token quoted(char quote) {
    const std::size_t close = text_.find(quote, pos_ + 1);
    if (close == std::string_view::npos) return invalid();
    Token t = tokenOf(Token::Kind::Text, text_.substr(pos_ + 1, close - pos_ - 1));
    pos_ = close + 1;
    return t;
  }

  Token punctuation() {
    const char c = text_[pos_];
    const char d = at(pos_ + 1);
    auto op = [this](std::size_t length, Op o) {
      pos_ += length;
      return operatorToken(o);
    };
    switch (c) {
      case '(': ++pos_; return tokenOf(Token::Kind::Open);
      case ')': ++pos_; return tokenOf(Token::Kind::Close);
      case ',': ++pos_; return tokenOf(Token::Kind::Comma);
      case '+': return op(1, Op::Plus);
      case '-': return op(1, Op::Minus);
      case '*': return op(1, Op::Times);
      case '/': return op(1, Op::Divide);
      case '#': return op(1, Op::NotEqual);
      case '=': return d == '=' ? op(2, Op::ExactEqual) : op(1, Op::Equal);
      case '!': return d == '=' ? op(2, Op::NotEqual) : invalid();
      case '<':
        if (d == '=') return op(2, Op::LessEqual);
        return d == '>' ? op(2, Op::NotEqual) : op(1, Op::Less);
      case '>': return d == '=' ? op(2, Op::GreaterEqual) : op(1, Op::Greater);
      default: return invalid();
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// ---------------------------------------------------------------------------------
// The evaluator.

class Evaluator {
 public:
  explicit Evaluator(std::string_view expression) : lexer_(expression) {}

  Outcome run() {
    if (!parse()) return syntaxError();
    if (failure_) return std::move(*failure_);
    return std::move(values_.back());
  }

 private:
  enum class Expect { Operand, Operator, Nothing };

  // An operator waiting for its right side, an open parenthesis, or an open call.
  struct Pending {
    enum class Kind { Operator, Paren, Call };
    Kind kind;
    Op op = Op::Plus;
    std::string_view name;
    std::size_t arguments = 0;

    static Pending waiting(Op op) { return {Kind::Operator, op, {}, 0}; }
    static Pending paren() { return {Kind::Paren, Op::Plus, {}, 0}; }
    static Pending call(std::string_view name) { return {Kind::Call, Op::Plus, name, 0}; }
  };

  bool parse() {
    Expect expect = Expect::Operand;
    while (expect != Expect::Nothing) {
      const Token t = lexer_.next();
      const auto after = expect == Expect::Operand ? atOperand(t) : atOperator(t);
      if (!after) return false;
      expect = *after;
    }
    return true;
  }

  std::optional<Expect> atOperand(const Token& t) {
    switch (t.kind) {
      case Token::Kind::Number: pushNumber(t.number); return Expect::Operator;
      case Token::Kind::Text: push(Value(std::string(t.spelling))); return Expect::Operator;
      case Token::Kind::Logical: push(Value(t.logical)); return Expect::Operator;
      case Token::Kind::Name:
        if (lexer_.take('(')) return openCall(t.spelling);
        variable(t.spelling);
        return Expect::Operator;
      case Token::Kind::Open: pending_.push_back(Pending::paren()); return Expect::Operand;
      case Token::Kind::Operator: {
        const Op op = t.op == Op::Plus ? Op::Affirm : t.op == Op::Minus ? Op::Negate : t.op;
        if (!info(op).prefix) return std::nullopt;
        pending_.push_back(Pending::waiting(op));
        return Expect::Operand;
      }
      default: return std::nullopt;
    }
  }

  std::optional<Expect> atOperator(const Token& t) {
    switch (t.kind) {
      case Token::Kind::Operator:
        if (info(t.op).prefix) return std::nullopt;
        reduceWhileAtLeast(info(t.op).precedence);
        pending_.push_back(Pending::waiting(t.op));
        return Expect::Operand;
      case Token::Kind::Close:
        reduceWhileAtLeast(0);
        if (pending_.empty()) return std::nullopt;
        if (pending_.back().kind == Pending::Kind::Call) {
          ++pending_.back().arguments;
          closeCall();
        } else {
          pending_.pop_back();
        }
        return Expect::Operator;
      case Token::Kind::Comma:
        reduceWhileAtLeast(0);
        if (pending_.empty() || pending_.back().kind != Pending::Kind::Call) return std::nullopt;
        ++pending_.back().arguments;
        return Expect::Operand;
      case Token::Kind::End:
        reduceWhileAtLeast(0);
        if (!pending_.empty()) return std::nullopt;
        return Expect::Nothing;
      default: return std::nullopt;
    }
  }

  // Applies the waiting operators that bind at least as tightly as `precedence`.
  void reduceWhileAtLeast(int precedence) {
    while (!pending_.empty() && pending_.back().kind == Pending::Kind::Operator &&
           info(pending_.back().op).precedence >= precedence) {
      apply(pending_.back().op);
      pending_.pop_back();
    }
  }

  Expect openCall(std::string_view name) {
    pending_.push_back(Pending::call(name));
    if (!lexer_.take(')')) return Expect::Operand;
    closeCall();
    return Expect::Operator;
  }

  // No function exists for an answer: its arguments are evaluated, then the call fails.
  void closeCall() {
    const Pending call = pending_.back();
    pending_.pop_back();
    fail({kUndefinedFunction, "access of undefined function " + std::string(call.name)});
  }

  void variable(std::string_view name) {
    fail({kUndefinedVariable, "access of undefined variable " + std::string(name)});
  }

  void pushNumber(double n) {
    if (!std::isfinite(n)) fail(syntaxError());
    push(Value(n));
  }

  void push(Value v) {
    if (!failure_) values_.push_back(std::move(v));
  }

  void apply(Op op) {
    if (failure_) return;
    Value right = pop();
    Outcome result = info(op).prefix ? unary(op, right) : binary(op, pop(), right);
    if (auto* failure = std::get_if<Failure>(&result)) fail(std::move(*failure));
    else push(std::move(std::get<Value>(result)));
  }

  Value pop() {
    Value v = std::move(values_.back());
    values_.pop_back();
    return v;
  }

  // Only the first failure counts; after it nothing more is computed.
  void fail(Failure f) {
    if (!failure_) failure_ = std::move(f);
  }

  Lexer lexer_;
  std::vector<Pending> pending_;
  std::vector<Value> values_;
  std::optional<Failure> failure_;
};

std::string withExpression(const std::string& detail, std::string_view expression) {
  std::string full = detail.empty() ? std::string() : detail + ";";
  full += "evaluating expression:;'";
  full += expression;
  full += "'";
  return full;
}

}  // namespace

Value evaluate(std::string_view expression, ErrorPath& errors) {
  Outcome outcome = Evaluator(expression).run();
  if (auto* value = std::get_if<Value>(&outcome)) return std::move(*value);
  const Failure& failure = std::get<Failure>(outcome);
  errors.raise(Error{failure.number, withExpression(failure.detail, expression), {}});
  return {};
}

Value lessOrEqual(const Value& a, const Value& b, ErrorPath& errors) {
  if (const auto result = compare(Op::LessEqual, a, b)) return Value(*result);
  errors.raise(Error{kDataTypeMismatch, typeMismatch(Op::LessEqual).detail, {}});
  return {};
}

bool conditionHolds(const Value& condition, ErrorPath& errors) {
  if (const bool* holds = std::get_if<bool>(&condition)) return *holds;
  errors.raise(Error{kIllegalOperation, "expected logical for condition", {}});
  return false;
}

}  // namespace platform
