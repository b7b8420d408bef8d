#pragma once
// Calls the engine's system overlay task makes into the widget framework before
// it exists.
#include <cstdint>

// The shared widgets (menu title bar, help bar, scroll bar, notices, net icon,
// save/load window).
class CommonUi {
 public:
  void Init();
  void Release();
  void Update(float frame_step);  // overlay update pass 1
  void Draw();                    // overlay draw pass 4
  // Once the common and quest UI groups are loaded (boot).
  void Load();
};
CommonUi* GetCommonUi();

void EasyUiUpdate();  // overlay update pass 2

// The named hit-rectangle table.
struct NamedRectTable {
  bool ready = false;
};
NamedRectTable* GetNamedRectTable();
void NamedRectTableInit(NamedRectTable* table);
// -1 while the table is not ready, 0 otherwise.
int32_t NamedRectSamplePointer(NamedRectTable* table);  // overlay update pass 1
int32_t NamedRectStep(NamedRectTable* table);           // overlay update pass 2
// Boot: queues the read of the rectangle file ("MENU", "RECT"); once the load
// queue is idle, attaches what was read. Both give 0.
int32_t LoadMenuRects(NamedRectTable* table);
int32_t AttachMenuRects(NamedRectTable* table);

void NotifyWinTick();  // overlay update pass 2
void NotifyWinDraw();  // overlay draw pass 4

// The save/net indicator widget.
class SaveIcon {
 public:
  bool IsShown() const { return false; }
};
SaveIcon* GetSaveIcon();
void SaveIconDraw(SaveIcon* icon);  // draws it when shown
