#pragma once
// The named hit-rectangle table, before the widget framework exists.
#include <cstdint>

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
