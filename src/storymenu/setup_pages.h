#pragma once
// What the setup screen reaches of its further pages until they are built:
// the accessory placement editor hands control back to the accessory slots
// at once. The screen calls them where the finished editor will plug in.
#include "core/math.h"
#include "storymenu/item_list.h"

class CPageYazirusi;
class SetupScreen;

// One frame of a page the screen does not run itself (the placement editor,
// pages 10 to 12 and 24 to 27): back to the accessory slots.
void RunSetupSubPage(SetupScreen& screen, int page);
// The per-page filler of the main and sub windows for such a page: nothing.
void FillSetupSubPage(SetupScreen& screen, int page);
