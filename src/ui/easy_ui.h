#pragma once
// The simple widget layer, before the widget framework exists.

void EasyUiInit();
void EasyUiRelease();
void EasyUiUpdate();  // overlay update pass 2
