#include "ui/named_rect_table.h"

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
