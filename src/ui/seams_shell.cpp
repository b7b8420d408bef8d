#include "ui/seams_shell.h"

namespace {
int g_last_answer = -1;
CommonUi g_common_ui;
}  // namespace

struct NamedRectTable {
  int ready = 0;
};

namespace {
NamedRectTable g_named_rects;
}  // namespace

bool NotifyWinIsIdle() { return true; }
int NotifyWinGetAnswer() { return g_last_answer; }
void NotifyWinAskNo(const char*) { g_last_answer = 0; }

NamedRectTable* GetNamedRectTable() { return &g_named_rects; }
void NamedRectTableInit(NamedRectTable* table) {
  if (table) table->ready = 0;
}

void CommonUi::Init() {}
void CommonUi::Release() {}
CommonUi* GetCommonUi() { return &g_common_ui; }

void EasyUiInit() {}
void EasyUiRelease() {}
