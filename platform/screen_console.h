// The full-screen console (curses), used when standard input, output and error are all
// terminals. Lines are written from the cursor's row downwards and the screen scrolls on
// its last row; the alert is a box over the screen, which is restored when it closes.
//
// The terminal's alternate screen, which curses switches to, vanishes at exit; so that
// what the run showed stays in the terminal, finish() writes the final screen's rows to
// the normal screen after curses has ended.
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

class ScreenConsole final : public Console {
 public:
  // Null when curses cannot drive this terminal (no or an unknown TERM).
  static std::unique_ptr<ScreenConsole> open(ErrorPath& errors);
  ~ScreenConsole() override;

  void clearScreen() override;
  void clearRowFrom(int row, int column) override;
  std::string readLine(std::string_view prompt) override;
  void finish() override;
  void alert(const std::vector<std::string>& message, const Diagnostics& diagnostics) override;

 protected:
  void showLine(std::string_view text) override;

 private:
  struct Screen;  // the curses screen, freed with the console
  ScreenConsole(ErrorPath& errors, std::unique_ptr<Screen> screen);

  void newLine();
  int putCell(char c);  // the number of cells used: 0 or 1
  void eraseCell();

  std::unique_ptr<Screen> screen_;
};

}  // namespace platform
