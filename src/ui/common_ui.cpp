#include "ui/common_ui.h"

// No widgets exist yet: the shared widgets have nothing to create, update or draw.
void CommonUi::Init() {}
void CommonUi::Release() {}
void CommonUi::Update(float) {}
void CommonUi::Draw() {}
void CommonUi::Load() {}

CommonUi* GetCommonUi() {
  static CommonUi ui;
  return &ui;
}

SaveIcon* GetSaveIcon() {
  static SaveIcon icon;
  return &icon;
}

void SaveIconDraw(SaveIcon*) {}
