#pragma once
// The facial animation of a character's head: blinks, mouth and expression
// requests that the character's update steps and its animate pass applies.
// The character holds a pointer to one (owned by its body); this is the part
// of it the character's frame calls.
#include <cstdint>

class FacialController {
 public:
  // Back to the neutral face, no request pending.
  void Reset() {
    pending_ = -1;
    active_ = 0;
  }
  // Once a frame from the character's update.
  void Step() {}
  // Applies the request of this frame during the animate pass.
  void ApplyPending() { pending_ = -1; }
  bool IsActive() const { return active_ != 0; }
  int GetPending() const { return pending_; }
  void Request(int expression) { pending_ = expression; }

 private:
  std::int32_t pending_ = -1;
  std::int32_t active_ = 0;
};
