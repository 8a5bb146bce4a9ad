#include "platform/screen_console.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "platform/text.h"

// Real functions instead of curses' function-like macros, which would otherwise rewrite
// names such as clear() and erase() in the standard library.
#define NCURSES_NOMACROS
#include <curses.h>

namespace platform {

namespace {

constexpr int kEscape = 27;
constexpr int kBell = 7;

bool isEnter(int key) { return key == '\r' || key == '\n' || key == KEY_ENTER; }

// The one cell that shows a character: itself when printable, otherwise a reversed mark,
// so that every character of the answer takes exactly one cell and Backspace stays true.
chtype cellFor(char c) {
  auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7F) return byte;
  if (byte < 0x20) return static_cast<chtype>('@' + byte) | A_REVERSE;
  return static_cast<chtype>('?') | A_REVERSE;
}

// Cuts lines wider than `width` into pieces, so that a box shows every byte.
std::vector<std::string> wrapped(const std::vector<std::string>& lines, std::size_t width) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    if (line.size() <= width || width == 0) {
      out.push_back(line);
      continue;
    }
    for (std::size_t at = 0; at < line.size(); at += width) out.push_back(line.substr(at, width));
  }
  return out;
}

// A curses window that is deleted when it goes out of scope.
struct WindowDeleter {
  void operator()(WINDOW* w) const { delwin(w); }
};
using Window = std::unique_ptr<WINDOW, WindowDeleter>;

// The box of the alert, of its confirmation and of the developer choices: its lines, and
// its choices picked by the arrows and Enter or by their first letter; Escape closes it
// without a choice. Throws RunAborted when the terminal gives no more input, so a run
// never waits on a terminal that is gone.
class Box {
 public:
  Box(std::vector<std::string> lines, std::vector<std::string_view> choices)
      : lines_(std::move(lines)), choices_(std::move(choices)) {}

  static constexpr std::size_t kClosed = static_cast<std::size_t>(-1);

  // The index of the choice taken, or kClosed.
  std::size_t ask() {
    int savedRow = getcury(stdscr);
    int savedColumn = getcurx(stdscr);
    auto choice = runBox();
    // The screen under the box comes back as it was, the cursor where it stood.
    touchwin(stdscr);
    wmove(stdscr, savedRow, savedColumn);
    wrefresh(stdscr);
    curs_set(1);
    if (!choice) throw RunAborted{};
    return *choice;
  }

 private:
  int choicesWidth() const {
    int width = 0;
    for (auto c : choices_) width += static_cast<int>(c.size()) + 3;  // " c " and a gap
    return width;
  }

  // The choice, kClosed for Escape, or none at the end of input.
  std::optional<std::size_t> runBox() {
    int width = std::min(COLS, std::max(choicesWidth(), longestLine()) + 4);
    auto shown = wrapped(lines_, static_cast<std::size_t>(std::max(1, width - 4)));
    int height = std::min(LINES, static_cast<int>(shown.size()) + 4);
    Window window(newwin(height, width, (LINES - height) / 2, (COLS - width) / 2));
    if (!window) return std::nullopt;
    keypad(window.get(), TRUE);
    curs_set(0);
    std::size_t highlighted = 0;
    for (;;) {
      draw(window.get(), shown, highlighted);
      errno = 0;
      int key = wgetch(window.get());
      if (key == ERR) {
        if (errno == EINTR) continue;
        return std::nullopt;
      }
      if (key == kEscape) return kClosed;
      if (isEnter(key)) return highlighted;
      if (key == KEY_LEFT || key == KEY_BTAB) highlighted = (highlighted + choices_.size() - 1) % choices_.size();
      if (key == KEY_RIGHT || key == '\t') highlighted = (highlighted + 1) % choices_.size();
      if (auto byLetter = choiceByLetter(key)) return byLetter;
    }
  }

  int longestLine() const {
    std::size_t longest = 0;
    for (const auto& l : lines_) longest = std::max(longest, l.size());
    return static_cast<int>(longest);
  }

  std::optional<std::size_t> choiceByLetter(int key) const {
    if (key < 0 || key > 0x7F) return std::nullopt;
    auto lower = [](int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; };
    for (std::size_t i = 0; i < choices_.size(); ++i)
      if (lower(static_cast<unsigned char>(choices_[i].front())) == lower(key)) return i;
    return std::nullopt;
  }

  void draw(WINDOW* w, const std::vector<std::string>& shown, std::size_t highlighted) const {
    werase(w);
    box(w, 0, 0);
    int width = getmaxx(w);
    int height = getmaxy(w);
    for (int i = 0; i < static_cast<int>(shown.size()) && i + 1 < height - 2; ++i)
      mvwaddnstr(w, i + 1, 2, shown[static_cast<std::size_t>(i)].c_str(), width - 4);
    int column = std::max(1, (width - choicesWidth()) / 2);
    for (std::size_t i = 0; i < choices_.size(); ++i) {
      std::string label = " " + std::string(choices_[i]) + " ";
      if (i == highlighted) wattron(w, A_REVERSE);
      mvwaddnstr(w, height - 2, column, label.c_str(), std::max(0, width - 1 - column));
      if (i == highlighted) wattroff(w, A_REVERSE);
      column += static_cast<int>(label.size()) + 1;
    }
    wrefresh(w);
  }

  std::vector<std::string> lines_;
  std::vector<std::string_view> choices_;
};

enum AlertChoice : std::size_t { kAbort, kIgnore, kCallstack, kDebug, kPrint };
constexpr std::string_view kAlertChoiceNames[] = {"Abort", "Ignore", "Callstack", "Debug", "Print"};
enum ConfirmChoice : std::size_t { kNo, kYes };
constexpr std::string_view kConfirmChoiceNames[] = {"No,error message", "Yes,ignore error"};

std::vector<std::string> developerLines(std::size_t choice, const std::vector<std::string>& message,
                                        const Diagnostics& diagnostics) {
  std::vector<std::string> lines;
  if (choice == kCallstack) {
    lines.emplace_back("Callstack:");
    for (auto it = diagnostics.callstack.rbegin(); it != diagnostics.callstack.rend(); ++it)
      lines.push_back("  " + *it);
  } else if (choice == kDebug) {
    lines.emplace_back("Variables:");
    for (auto& l : text::split(diagnostics.variables.empty() ? "(none)" : diagnostics.variables, '\n'))
      lines.push_back("  " + l);
  } else {
    lines = message;  // the whole text, with nothing cut off
  }
  return lines;
}

}  // namespace

KeyMeaning interpretKey(int key) {
  if (isEnter(key)) return {KeyAction::Enter};
  switch (key) {
    case KEY_BACKSPACE:
    case 8:
    case 127: return {KeyAction::Backspace};
    case KEY_DC: return {KeyAction::Append, 7};
    case KEY_UP: return {KeyAction::Append, 5};
    case KEY_DOWN: return {KeyAction::Append, 24};
    case KEY_LEFT: return {KeyAction::Append, 19};
    case KEY_RIGHT: return {KeyAction::Append, 4};
    case KEY_HOME:
    case KEY_FIND: return {KeyAction::Append, 1};
    case KEY_END:
    case KEY_SELECT: return {KeyAction::Append, 6};
    case KEY_PPAGE: return {KeyAction::Append, 18};
    case KEY_NPAGE: return {KeyAction::Append, 3};
    case KEY_IC: return {KeyAction::Append, 22};
    default: break;
  }
  if (key >= 0 && key <= 0xFF) return {KeyAction::Append, static_cast<char>(key)};
  return {KeyAction::Ignore};  // function keys, mouse, resize and the other curses codes
}

struct ScreenConsole::Screen {
  SCREEN* screen = nullptr;
  bool ended = false;
  // Whether the terminal has an alternate screen that vanishes when curses ends.
  bool alternateScreen = false;

  ~Screen() {
    end();
    if (screen) delscreen(screen);
  }

  // The rows of the screen as they stand, without trailing blanks, up to the last row
  // with content or the cursor's row.
  static std::vector<std::string> rows() {
    std::vector<std::string> result;
    int last = getcury(stdscr);
    for (int r = 0; r < LINES; ++r) {
      std::string row;
      for (int c = 0; c < COLS; ++c) row.push_back(static_cast<char>(mvwinch(stdscr, r, c) & A_CHARTEXT));
      row = std::string(text::rtrim(row));
      if (!row.empty()) last = std::max(last, r);
      result.push_back(std::move(row));
    }
    result.resize(static_cast<std::size_t>(std::min(last + 1, LINES)));
    return result;
  }

  void end() {
    if (ended || !screen) return;
    ended = true;
    auto shown = alternateScreen ? rows() : std::vector<std::string>{};
    endwin();
    for (const auto& row : shown) std::printf("%s\n", row.c_str());
    std::fflush(stdout);
  }
};

std::unique_ptr<ScreenConsole> ScreenConsole::open(ErrorPath& errors) {
  auto screen = std::make_unique<Screen>();
  screen->screen = newterm(nullptr, stdout, stdin);
  if (!screen->screen) return nullptr;
  const char* exitAlternate = tigetstr(const_cast<char*>("rmcup"));
  screen->alternateScreen = exitAlternate != nullptr && exitAlternate != reinterpret_cast<char*>(-1);
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  scrollok(stdscr, TRUE);
  idlok(stdscr, TRUE);
  set_escdelay(25);  // Escape is a key of its own here, not the start of a sequence
  return std::unique_ptr<ScreenConsole>(new ScreenConsole(errors, std::move(screen)));
}

ScreenConsole::ScreenConsole(ErrorPath& errors, std::unique_ptr<Screen> screen)
    : Console(errors), screen_(std::move(screen)) {}

ScreenConsole::~ScreenConsole() = default;

void ScreenConsole::finish() { screen_->end(); }

void ScreenConsole::clearScreen() {
  wclear(stdscr);
  wmove(stdscr, 0, 0);
  wrefresh(stdscr);
}

void ScreenConsole::clearRowFrom(int row, int column) {
  row = std::clamp(row, 0, LINES - 1);
  column = std::clamp(column, 0, COLS - 1);
  wmove(stdscr, row, column);
  wclrtoeol(stdscr);
  wrefresh(stdscr);
}

void ScreenConsole::newLine() {
  int row = getcury(stdscr);
  if (row >= LINES - 1) {
    wscrl(stdscr, 1);
    wmove(stdscr, LINES - 1, 0);
  } else {
    wmove(stdscr, row + 1, 0);
  }
}

int ScreenConsole::putCell(char c) {
  if (c == kBell) {
    beep();
    return 0;
  }
  waddch(stdscr, cellFor(c));
  return 1;
}

void ScreenConsole::eraseCell() {
  int row = getcury(stdscr);
  int column = getcurx(stdscr);
  if (column > 0) {
    --column;
  } else if (row > 0) {
    --row;
    column = COLS - 1;
  } else {
    return;
  }
  // A character written into the last column moves the cursor on (and, on the bottom
  // row, scrolls the screen); one inserted there leaves both alone.
  if (column == COLS - 1) {
    mvwinsch(stdscr, row, column, ' ');
  } else {
    mvwaddch(stdscr, row, column, ' ');
  }
  wmove(stdscr, row, column);
}

void ScreenConsole::showLine(std::string_view line) {
  newLine();
  for (char c : line) waddch(stdscr, cellFor(c));
  wrefresh(stdscr);
}

std::string ScreenConsole::readLine(std::string_view prompt) {
  newLine();
  for (char c : prompt) waddch(stdscr, cellFor(c));
  wrefresh(stdscr);
  std::string answer;
  std::vector<int> cells;  // the cells each character of the answer took on the screen
  for (;;) {
    errno = 0;
    int key = wgetch(stdscr);
    if (key == ERR) {
      if (errno == EINTR) continue;
      return answer;  // the terminal is gone: nothing more will be typed
    }
    KeyMeaning meaning = interpretKey(key);
    if (meaning.action == KeyAction::Enter) return answer;
    if (meaning.action == KeyAction::Backspace && !answer.empty()) {
      if (cells.back() > 0) eraseCell();
      answer.pop_back();
      cells.pop_back();
    }
    if (meaning.action == KeyAction::Append) {
      answer.push_back(meaning.code);
      cells.push_back(putCell(meaning.code));
      if (answer.size() == kMaxAnswer) {
        wrefresh(stdscr);
        return answer;
      }
    }
    wrefresh(stdscr);
  }
}

void ScreenConsole::alert(const std::vector<std::string>& message, const Diagnostics& diagnostics) {
  const std::vector<std::string_view> alertChoices(std::begin(kAlertChoiceNames), std::end(kAlertChoiceNames));
  const std::vector<std::string_view> confirmChoices(std::begin(kConfirmChoiceNames), std::end(kConfirmChoiceNames));
  for (;;) {
    std::size_t choice = Box(message, alertChoices).ask();
    if (choice == kAbort) throw RunAborted{};
    if (choice == kIgnore || choice == Box::kClosed) {
      std::size_t confirm = Box(splitLines(kIgnoreWarning), confirmChoices).ask();
      if (confirm == kYes) return;
      continue;
    }
    Box(developerLines(choice, message, diagnostics), {"OK"}).ask();
  }
}

}  // namespace platform
