#include "platform/screen_console.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <cstdio>
#include <optional>

#include "platform/interrupt.h"
#include "platform/text.h"

// Real functions instead of curses' function-like macros, which would otherwise rewrite
// names such as clear() and erase() in the standard library.
#define NCURSES_NOMACROS
#include <curses.h>

namespace platform {

namespace {

constexpr int kEscape = 27;
constexpr int kBell = 7;

// How long a key loop waits for a key before it looks for a signal or a gone terminal.
constexpr int kKeyWaitMs = 100;
// The echo sends its lines to the terminal at most this often.
constexpr auto kRefreshInterval = std::chrono::milliseconds(33);

// A box: frame, a blank column, the text, a blank column, frame; the same in rows, with
// one blank row between the text and the choices when there is room for it.
constexpr int kBoxSideCells = 2;

bool isEnter(int key) { return key == '\r' || key == '\n' || key == KEY_ENTER; }

// The one cell that shows a character: itself when printable, otherwise a reversed mark,
// so that every character of the answer takes exactly one cell and Backspace stays true.
chtype cellFor(char c) {
  auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7F) return byte;
  if (byte < 0x20) return static_cast<chtype>('@' + byte) | A_REVERSE;
  return static_cast<chtype>('?') | A_REVERSE;
}

std::string withoutBells(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (char c : line)
    if (c != kBell) out.push_back(c);
  return out;
}

// Cuts a line into pieces of at most `width` cells, after the last blank that fits where
// there is one (that blank goes), at the width otherwise.
void wrapAtWords(std::string_view line, std::size_t width, std::vector<std::string>& out) {
  while (line.size() > width) {
    std::size_t cut = line.rfind(' ', width);
    if (cut == std::string_view::npos || cut == 0) {
      out.emplace_back(line.substr(0, width));
      line.remove_prefix(width);
    } else {
      out.emplace_back(line.substr(0, cut));
      line.remove_prefix(cut + 1);
    }
  }
  out.emplace_back(line);
}

// Whether the terminal is gone: a read that came back with nothing, although it did not
// time out, left a hang-up or the end of the input behind.
bool terminalGone() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  if (::poll(&input, 1, 0) < 0) return false;
  if ((input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return true;
  if ((input.revents & POLLIN) == 0) return false;
  int waiting = 0;
  return ::ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting == 0;
}

// The next key from `window`. Between keys a signal is acted on: one that ends the run
// ends it here; after a suspension or a continue the screen has been drawn again and the
// caller gets KEY_RESIZE, so that it draws again what is its own. Throws RunAborted when
// the terminal is gone (hung up, or no more input), so a run never waits on it.
int nextKey(WINDOW* window, ErrorPath& errors) {
  wtimeout(window, kKeyWaitMs);
  for (;;) {
    if (signals::pending()) {
      errors.safePoint();
      if (!signals::pending()) return KEY_RESIZE;
    }
    errno = 0;
    int key = wgetch(window);
    if (key != ERR) return key;
    if (errno != EINTR && terminalGone()) {
      // A hang-up often comes with its signal, which then says how the run ended.
      errors.safePoint();
      throw RunAborted{};
    }
  }
}

// The cursor to the start of the next row; on the last row the screen scrolls up first.
void startLine() {
  int row = getcury(stdscr);
  if (row >= LINES - 1) {
    wscrl(stdscr, 1);
    wmove(stdscr, LINES - 1, 0);
  } else {
    wmove(stdscr, row + 1, 0);
  }
}

// The rows a line of the echo takes from the start of a row: a line that fills the last
// column leaves the cursor on the row after it.
std::size_t rowsOf(std::string_view line) { return 1 + line.size() / static_cast<std::size_t>(std::max(1, COLS)); }

// Every cell of the screen, row by row.
std::vector<std::vector<chtype>> copyOfScreen() {
  std::vector<std::vector<chtype>> rows(static_cast<std::size_t>(LINES));
  for (int r = 0; r < LINES; ++r) {
    auto& row = rows[static_cast<std::size_t>(r)];
    row.resize(static_cast<std::size_t>(COLS) + 1);
    int got = mvwinchnstr(stdscr, r, 0, row.data(), COLS);
    row.resize(static_cast<std::size_t>(std::max(got, 0)));
  }
  return rows;
}

// A curses window that is deleted when it goes out of scope.
struct WindowDeleter {
  void operator()(WINDOW* w) const { delwin(w); }
};
using Window = std::unique_ptr<WINDOW, WindowDeleter>;

// The box of the alert, of its confirmation and of the developer choices: its lines, and
// its choices picked by the arrows and Enter or by their first letter; Escape closes it
// without a choice. Keys typed before it opened don't count. It is laid out anew for the
// terminal's size whenever that changes.
class Box {
 public:
  Box(std::vector<std::string> lines, std::vector<std::string_view> choices, ErrorPath& errors)
      : lines_(std::move(lines)), choices_(std::move(choices)), errors_(errors) {}

  static constexpr std::size_t kClosed = static_cast<std::size_t>(-1);

  // The index of the choice taken, or kClosed.
  std::size_t ask() {
    // What the run wrote so far stands on the terminal before the box covers it.
    wrefresh(stdscr);
    int savedRow = getcury(stdscr);
    int savedColumn = getcurx(stdscr);
    // A copy of the screen under the box: a smaller terminal drops what no longer fits
    // (in every curses window), and it must come back when the terminal grows again.
    under_ = copyOfScreen();
    flushinp();
    // The screen under the box comes back as it was, the cursor where it stood.
    auto restore = [&] {
      restoreUnder();
      wmove(stdscr, std::min(savedRow, LINES - 1), std::min(savedColumn, COLS - 1));
      wrefresh(stdscr);
      curs_set(1);
    };
    try {
      std::size_t choice = runBox();
      restore();
      return choice;
    } catch (...) {
      restore();
      throw;
    }
  }

 private:
  struct Layout {
    int width = 0;
    int height = 0;
    int gap = 0;  // blank rows between the text and the choices
    std::vector<std::string> text;
    std::vector<std::vector<std::size_t>> choiceRows;  // the choices on each row
  };

  static int labelWidth(std::string_view choice) { return static_cast<int>(choice.size()) + 2; }

  int rowWidth(const std::vector<std::size_t>& row) const {
    int width = -1;
    for (auto i : row) width += labelWidth(choices_[i]) + 1;
    return std::max(width, 0);
  }

  // The choices in rows of at most `width` cells: all on one row unless the screen is
  // too narrow for that.
  std::vector<std::vector<std::size_t>> choiceRows(int width) const {
    std::vector<std::vector<std::size_t>> rows(1);
    for (std::size_t i = 0; i < choices_.size(); ++i) {
      rows.back().push_back(i);
      if (rows.back().size() > 1 && rowWidth(rows.back()) > width) {
        rows.back().pop_back();
        rows.push_back({i});
      }
    }
    return rows;
  }

  Layout layout() const {
    Layout l;
    int widest = std::max(1, COLS - 2 * kBoxSideCells);
    l.choiceRows = choiceRows(widest);
    int inner = 0;
    for (const auto& row : l.choiceRows) inner = std::max(inner, rowWidth(row));
    for (const auto& line : lines_) inner = std::max(inner, static_cast<int>(withoutBells(line).size()));
    inner = std::clamp(inner, 1, widest);
    // The rows between the frame's top and bottom that the choices leave to the text;
    // the blank row before the choices only when the text leaves one free.
    int choiceRowCount = static_cast<int>(l.choiceRows.size());
    int textRoom = std::max(0, LINES - 2 - choiceRowCount);
    l.text = boxText(lines_, static_cast<std::size_t>(inner), static_cast<std::size_t>(textRoom));
    l.gap = static_cast<int>(l.text.size()) < textRoom ? 1 : 0;
    l.width = std::min(COLS, inner + 2 * kBoxSideCells);
    l.height = std::min(LINES, static_cast<int>(l.text.size()) + l.gap + choiceRowCount + 2);
    return l;
  }

  // The choice, or kClosed for Escape.
  std::size_t runBox() {
    std::size_t highlighted = 0;
    for (;;) {
      Layout l = layout();
      Window window(newwin(l.height, l.width, (LINES - l.height) / 2, (COLS - l.width) / 2));
      if (!window) throw RunAborted{};
      keypad(window.get(), TRUE);
      curs_set(0);
      for (;;) {
        draw(window.get(), l, highlighted);
        int key = nextKey(window.get(), errors_);
        if (key == KEY_RESIZE) break;
        if (key == kEscape) return kClosed;
        if (isEnter(key)) return highlighted;
        if (key == KEY_LEFT || key == KEY_BTAB) highlighted = (highlighted + choices_.size() - 1) % choices_.size();
        if (key == KEY_RIGHT || key == '\t') highlighted = (highlighted + 1) % choices_.size();
        if (auto byLetter = choiceByLetter(key)) return *byLetter;
      }
      // A new size: the screen comes back whole, and the box is laid out for it.
      window.reset();
      restoreUnder();
      wnoutrefresh(stdscr);
    }
  }

  void restoreUnder() {
    int rows = std::min(LINES, static_cast<int>(under_.size()));
    for (int r = 0; r < rows; ++r) {
      const auto& row = under_[static_cast<std::size_t>(r)];
      mvwaddchnstr(stdscr, r, 0, row.data(), std::min(COLS, static_cast<int>(row.size())));
    }
    touchwin(stdscr);
  }

  std::optional<std::size_t> choiceByLetter(int key) const {
    if (key < 0 || key > 0x7F) return std::nullopt;
    auto lower = [](int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; };
    for (std::size_t i = 0; i < choices_.size(); ++i)
      if (lower(static_cast<unsigned char>(choices_[i].front())) == lower(key)) return i;
    return std::nullopt;
  }

  void draw(WINDOW* w, const Layout& l, std::size_t highlighted) const {
    werase(w);
    box(w, 0, 0);
    int inner = std::max(0, l.width - 2 * kBoxSideCells);
    for (std::size_t i = 0; i < l.text.size(); ++i) {
      std::vector<chtype> cells;
      for (char c : l.text[i]) cells.push_back(cellFor(c));
      mvwaddchnstr(w, static_cast<int>(i) + 1, kBoxSideCells, cells.data(),
                   std::min(static_cast<int>(cells.size()), inner));
    }
    int row = l.height - 1 - static_cast<int>(l.choiceRows.size());
    for (const auto& choices : l.choiceRows) {
      int column = kBoxSideCells + std::max(0, (inner - rowWidth(choices)) / 2);
      for (auto i : choices) {
        std::string label = " " + std::string(choices_[i]) + " ";
        if (i == highlighted) wattron(w, A_REVERSE);
        mvwaddnstr(w, row, column, label.c_str(), std::max(0, l.width - 1 - column));
        if (i == highlighted) wattroff(w, A_REVERSE);
        column += labelWidth(choices_[i]) + 1;
      }
      ++row;
    }
    wnoutrefresh(w);
    doupdate();
  }

  std::vector<std::string> lines_;
  std::vector<std::string_view> choices_;
  ErrorPath& errors_;
  std::vector<std::vector<chtype>> under_;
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

std::vector<std::string> boxText(const std::vector<std::string>& lines, std::size_t width, std::size_t rows) {
  width = std::max<std::size_t>(width, 1);
  std::vector<std::string> text;
  for (const auto& line : lines) wrapAtWords(withoutBells(line), width, text);
  if (text.size() <= rows) return text;
  text.resize(rows);
  if (rows == 0) return text;
  constexpr std::string_view kCut = "...";
  std::string& last = text.back();
  if (last.size() + kCut.size() > width) last.resize(width - std::min(width, kCut.size()));
  last += kCut;
  last.resize(std::min(last.size(), width));
  return text;
}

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
  std::chrono::steady_clock::time_point lastRefresh{};

  ~Screen() {
    end();
    if (screen) delscreen(screen);
  }

  // The echo's lines not drawn yet. Of those that come between two refreshes only the
  // last ones, which fill the screen, can still be seen at the next; the ones before them
  // would scroll away unseen and are not drawn at all.
  std::deque<std::string> pending;
  std::size_t pendingRows = 0;

  void addLine(std::string_view line) {
    pending.emplace_back(line);
    pendingRows += rowsOf(line);
    auto screenRows = static_cast<std::size_t>(LINES) + 1;
    while (pending.size() > 1 && pendingRows - rowsOf(pending.front()) >= screenRows) {
      pendingRows -= rowsOf(pending.front());
      pending.pop_front();
    }
  }

  // Draws the lines not drawn yet, each as it would have been drawn on its own.
  void drawPending() {
    for (const auto& line : pending) {
      startLine();
      for (char c : line) waddch(stdscr, cellFor(c));
    }
    pending.clear();
    pendingRows = 0;
  }

  // The terminal shows the screen as it stands.
  void refresh() {
    drawPending();
    wrefresh(stdscr);
    lastRefresh = std::chrono::steady_clock::now();
  }

  // The terminal shows the screen unless it was brought up to date only just now.
  void refreshSoon() {
    if (std::chrono::steady_clock::now() - lastRefresh >= kRefreshInterval) refresh();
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
    refresh();
    // Keys typed while the run worked must not reach the shell as commands.
    flushinp();
    auto shown = alternateScreen ? rows() : std::vector<std::string>{};
    endwin();
    ::tcflush(STDIN_FILENO, TCIFLUSH);
    for (const auto& row : shown) std::printf("%s\n", row.c_str());
    std::fflush(stdout);
  }
};

// The prompt line being typed: the row it was first written on, and what it shows.
struct ScreenConsole::TypedLine {
  std::string_view prompt;
  int homeRow = 0;
  int startRow = 0;  // where it starts now (the screen may have scrolled it up)
  std::string answer;
  std::vector<int> cells;  // the cells each character of the answer took on the screen

  int totalCells() const {
    int total = static_cast<int>(prompt.size());
    for (int c : cells) total += c;
    return total;
  }
  // The start row, known from where the cursor stands after the last cell.
  void noteStart() { startRow = getcury(stdscr) - totalCells() / std::max(1, COLS); }
};

std::unique_ptr<ScreenConsole> ScreenConsole::open(ErrorPath& errors) {
  auto screen = std::make_unique<Screen>();
  // Before curses starts, which otherwise installs its own stop that leaves the screen
  // from inside the signal handler.
  signals::catchSuspension();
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

void ScreenConsole::suspendOrRedraw() {
  if (signals::takeSuspension()) {
    screen_->refresh();
    endwin();
    signals::stopProcess();
  }
  signals::takeContinued();
  // Whatever the terminal shows now (the shell, another program), the screen comes back
  // whole, in the program's terminal modes.
  reset_prog_mode();
  clearok(curscr, TRUE);
  screen_->refresh();
}

void ScreenConsole::clearScreen() {
  screen_->drawPending();
  wclear(stdscr);
  wmove(stdscr, 0, 0);
  screen_->refresh();
}

void ScreenConsole::clearRowFrom(int row, int column) {
  screen_->drawPending();
  row = std::clamp(row, 0, LINES - 1);
  column = std::clamp(column, 0, COLS - 1);
  wmove(stdscr, row, column);
  wclrtoeol(stdscr);
  screen_->refresh();
}

void ScreenConsole::newLine() { startLine(); }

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
  screen_->addLine(line);
  screen_->refreshSoon();
}

// After a resize (or a return from a suspension) the prompt and the answer typed so far
// are written again where the prompt stood, on the last row of a screen too short for
// that; what the old size left of them is cleared first.
void ScreenConsole::redrawTyped(TypedLine& typed) {
  int row = std::min(typed.homeRow, LINES - 1);
  int clearFrom = std::clamp(typed.startRow, 0, row);
  wmove(stdscr, clearFrom, 0);
  wclrtobot(stdscr);
  wmove(stdscr, row, 0);
  for (char c : typed.prompt) waddch(stdscr, cellFor(c));
  for (char c : typed.answer)
    if (c != kBell) waddch(stdscr, cellFor(c));
  typed.noteStart();
}

std::string ScreenConsole::readLine(std::string_view prompt) {
  screen_->drawPending();
  newLine();
  TypedLine typed;
  typed.prompt = prompt;
  typed.homeRow = getcury(stdscr);
  for (char c : prompt) waddch(stdscr, cellFor(c));
  typed.noteStart();
  screen_->refresh();
  for (;;) {
    int key = nextKey(stdscr, errors());
    if (key == KEY_RESIZE) redrawTyped(typed);
    KeyMeaning meaning = interpretKey(key);
    if (meaning.action == KeyAction::Enter) return typed.answer;
    if (meaning.action == KeyAction::Backspace && !typed.answer.empty()) {
      if (typed.cells.back() > 0) eraseCell();
      typed.answer.pop_back();
      typed.cells.pop_back();
    }
    if (meaning.action == KeyAction::Append) {
      typed.answer.push_back(meaning.code);
      typed.cells.push_back(putCell(meaning.code));
      if (typed.answer.size() == kMaxAnswer) {
        screen_->refresh();
        return typed.answer;
      }
    }
    typed.noteStart();
    screen_->refresh();
  }
}

void ScreenConsole::alert(const std::vector<std::string>& message, const Diagnostics& diagnostics) {
  const std::vector<std::string_view> alertChoices(std::begin(kAlertChoiceNames), std::end(kAlertChoiceNames));
  const std::vector<std::string_view> confirmChoices(std::begin(kConfirmChoiceNames), std::end(kConfirmChoiceNames));
  screen_->drawPending();
  for (;;) {
    std::size_t choice = Box(message, alertChoices, errors()).ask();
    if (choice == kAbort) throw RunAborted{};
    if (choice == kIgnore || choice == Box::kClosed) {
      std::size_t confirm = Box(splitLines(kIgnoreWarning), confirmChoices, errors()).ask();
      if (confirm == kYes) return;
      continue;
    }
    Box(developerLines(choice, message, diagnostics), {"OK"}, errors()).ask();
  }
}

}  // namespace platform
