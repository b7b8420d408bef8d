#include "storymenu/setup_pages.h"

#include "storymenu/setup_screen.h"

void RunSetupSubPage(SetupScreen& screen, int page) {
  CSetupMainWindow& main = screen.MainWindow();
  CSetupBaseWinCursor& cursor = screen.Cursor();
  // Leave the windows as the page itself would on its way back: the top
  // page waits for them to come to rest.
  switch (page) {
    case kSetupPageAccSlots:
      if (main.IsBusy()) return;
      main.PlayAccOut();
      cursor.PlayLoop();
      break;
    default: break;
  }
  screen.SetPage(kSetupPageTop);
}

void FillSetupSubPage(SetupScreen&, int) {}
