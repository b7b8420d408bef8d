#include "sound/seams_tasks.h"

// No sound engine yet: nothing to update.
void SoundEngineUpdate() {}
