#include "storymenu/setup_screen.h"

#include "base/log.h"

bool SetupScreen::IsPanelState25() const { return panelState == 25; }

bool SetupScreen::IsWindowState6(const SetupWindow& window) { return window.state == 6; }

namespace {

// Edit values are addressed by index 0 to 2; anything else would write past
// the array and is refused.
void StoreEditValue(int32_t (&values)[3], int index, int32_t value, const char* which) {
  if (index < 0 || index > 2) {
    LOG_ERROR("setup", "edit %s index %d refused", which, index);
    return;
  }
  values[index] = value;
}

}  // namespace

void SetupScreen::SetEditValueA(int index, int32_t value) { StoreEditValue(editValueA, index, value, "value A"); }
void SetupScreen::SetEditAngle(int index, int32_t value) { StoreEditValue(editAngle, index, value, "angle"); }
void SetupScreen::SetEditValueB(int index, int32_t value) { StoreEditValue(editValueB, index, value, "value B"); }
