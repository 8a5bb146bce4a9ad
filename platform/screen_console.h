// The full-screen console (curses), used when standard input, output and error are all
// terminals. Lines are written from the cursor's row downwards and the screen scrolls on
// its last row; the alert is a box over the screen, which is restored when it closes.
//
// The terminal's alternate screen, which curses switches to, vanishes at exit; so that
// what the run showed stays in the terminal, finish() writes the final screen's rows to
// the normal screen after curses has ended.
//
// The echo updates the terminal at most about 30 times a second, and always before a
// prompt, an alert, a suspension and the end; at each update it draws the lines that
// fill the screen (those before them would have scrolled away unseen). At every pause
// the terminal shows what drawing and refreshing each line would show.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace platform {

// What a key read by curses does to the answer being typed.
enum class KeyAction { Enter, Backspace, Ignore, Append };
struct KeyMeaning {
  KeyAction action;
  char code = 0;  // the character appended, for Append
};
// Editing keys append the control code of the console's key map (Escape 27, Delete 7,
// Up 5, Down 24, Left 19, Right 4, Home 1, End 6, Page Up 18, Page Down 3, Insert 22);
// function keys and keys without a character are ignored.
KeyMeaning interpretKey(int key);

// The text rows of an alert box whose inside is `width` cells wide and at most `rows`
// rows high. Every character takes the one cell it takes on the prompt line (the bell,
// which only sounds there, takes none and is dropped). A line wider than the box wraps,
// at a blank where there is one; when the rows don't all fit, the last row shown ends
// in "..." to mark the cut.
std::vector<std::string> boxText(const std::vector<std::string>& lines, std::size_t width, std::size_t rows);

class ScreenConsole final : public Console {
 public:
  // Null when curses cannot drive this terminal (no or an unknown TERM).
  static std::unique_ptr<ScreenConsole> open(ErrorPath& errors);
  ~ScreenConsole() override;

  void clearScreen() override;
  void clearRowFrom(int row, int column) override;
  std::string readLine(std::string_view prompt) override;
  void finish() override;
  void suspendOrRedraw() override;
  void alert(const std::vector<std::string>& message, const Diagnostics& diagnostics) override;

 protected:
  void showLine(std::string_view text) override;

 private:
  struct Screen;  // the curses screen, freed with the console
  ScreenConsole(ErrorPath& errors, std::unique_ptr<Screen> screen);

  struct TypedLine;  // the prompt and the answer typed so far

  void newLine();
  int putCell(char c);  // the number of cells used: 0 or 1
  void eraseCell();
  void redrawTyped(TypedLine& typed);

  std::unique_ptr<Screen> screen_;
};

}  // namespace platform
