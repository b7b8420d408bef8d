#include "ui/seams_tasks.h"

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

void EasyUiUpdate() {}

NamedRectTable* GetNamedRectTable() {
  static NamedRectTable table;
  return &table;
}

void NamedRectTableInit(NamedRectTable* table) {
  if (table) table->ready = true;
}

int32_t NamedRectSamplePointer(NamedRectTable* table) { return table && table->ready ? 0 : -1; }
int32_t NamedRectStep(NamedRectTable* table) { return table && table->ready ? 0 : -1; }
// No rectangle file yet: nothing is read or attached.
int32_t LoadMenuRects(NamedRectTable*) { return 0; }
int32_t AttachMenuRects(NamedRectTable*) { return 0; }

void NotifyWinTick() {}
void NotifyWinDraw() {}

SaveIcon* GetSaveIcon() {
  static SaveIcon icon;
  return &icon;
}

void SaveIconDraw(SaveIcon*) {}
