#pragma once
// A one-line edit field with the behaviour of a system edit control: a
// character limit, an optional digits-only filter, a caret, and a change
// notice after every edit made by typing. Pure logic, no window: the dialog
// window draws it, tests drive it directly.
#include <string>

class EditControl {
 public:
  void SetLimit(int characters) { limit_ = characters; }
  void SetDigitsOnly(bool on) { digits_only_ = on; }
  int Limit() const { return limit_; }

  // Typing: each accepted character is inserted at the caret. Characters
  // beyond the limit and (digits-only) non-digits are refused. Returns true
  // when the text changed.
  bool Type(const char* text);
  bool Backspace();
  bool Delete();
  void MoveCaret(int delta);
  void Home() { caret_ = 0; }
  void End() { caret_ = static_cast<int>(text_.size()); }

  // Program access (no change notice).
  const std::string& Text() const { return text_; }
  void SetText(const std::string& text);
  int Caret() const { return caret_; }
  void SetCaret(int position);

 private:
  std::string text_;
  int caret_ = 0;
  int limit_ = 32767;
  bool digits_only_ = false;
};

// What a dialog procedure can do with its dialog.
class DialogHost {
 public:
  virtual ~DialogHost() = default;
  virtual EditControl& Edit() = 0;
  // Queues the close command; the procedure sees it after the current one.
  virtual void PostClose() = 0;
  // Ends the modal loop with a result.
  virtual void EndDialog(int result) = 0;
};

enum class DialogCommand { Init, Ok, Cancel, EditChanged, Close };
using DialogProc = int (*)(DialogHost& host, DialogCommand command);
