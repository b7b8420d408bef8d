/*
 * Edits a string byte by byte and keeps the caret between 0 and its length, which the insert and
 * erase positions rely on.
 */
#include "platform/window/edit_control.h"

// A refused byte is skipped and the rest still go in: digits-only with limit 3, "1a234" typed into
// an empty field leaves "123".
bool EditControl::Type(const char* text) {
  bool changed = false;
  for (const char* p = text; p && *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7f) continue;
    if (digits_only_ && (c < '0' || c > '9')) continue;
    if (static_cast<int>(text_.size()) >= limit_) continue;
    text_.insert(text_.begin() + caret_, static_cast<char>(c));
    ++caret_;
    changed = true;
  }
  return changed;
}

bool EditControl::Backspace() {
  if (caret_ <= 0) return false;
  text_.erase(static_cast<std::size_t>(caret_ - 1), 1);
  --caret_;
  return true;
}

bool EditControl::Delete() {
  if (caret_ >= static_cast<int>(text_.size())) return false;
  text_.erase(static_cast<std::size_t>(caret_), 1);
  return true;
}

void EditControl::MoveCaret(int delta) { SetCaret(caret_ + delta); }

// The digits filter is not applied here, and the caret moves only if it would lie past the new
// end.
void EditControl::SetText(const std::string& text) {
  text_ = text.substr(0, static_cast<std::size_t>(limit_ < 0 ? 0 : limit_));
  if (caret_ > static_cast<int>(text_.size())) caret_ = static_cast<int>(text_.size());
}

void EditControl::SetCaret(int position) {
  if (position < 0) position = 0;
  if (position > static_cast<int>(text_.size())) position = static_cast<int>(text_.size());
  caret_ = position;
}
