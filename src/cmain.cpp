#include "cmain.h"

#include "core/log.h"

// Start-up, the main loop and shutdown arrive with the application shell.
int GameMain(int, char**) {
  LOG_ERROR("shell", "the application shell is not built yet");
  return 1;
}
