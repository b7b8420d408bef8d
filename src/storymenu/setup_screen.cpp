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

namespace {

SetupScreen g_setup;

// The character's place among the forms, kept in range whatever was stored.
int32_t Base(int32_t chara) {
  const int32_t c = chara % SetupScreen::kCharaForms;
  return c < 0 ? c + SetupScreen::kCharaForms : c;
}
int32_t Form(int32_t chara) { return chara >= SetupScreen::kCharaForms ? SetupScreen::kCharaForms : 0; }

}  // namespace

void SetupScreen::Open(int, int, int chara, int) { currentChara = chara; }

void SetupScreen::NextChara() { currentChara = Form(currentChara) + Base(Base(currentChara) + 1); }
void SetupScreen::PrevChara() { currentChara = Form(currentChara) + Base(Base(currentChara) - 1); }
void SetupScreen::ToggleTransform() { currentChara = (Form(currentChara) ? 0 : kCharaForms) + Base(currentChara); }

SetupScreen* GetSetupScreen() { return &g_setup; }
