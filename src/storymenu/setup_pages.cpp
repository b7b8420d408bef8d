#include "storymenu/setup_pages.h"

#include "storymenu/setup_screen.h"

void RunSetupSubPage(SetupScreen& screen, int) {
  // The placement editor's pages go back to the accessory slots, the slot
  // as it was.
  screen.Cursor().PlayLoop();
  screen.SetPage(kSetupPageAccSlots);
}

void FillSetupSubPage(SetupScreen&, int) {}
