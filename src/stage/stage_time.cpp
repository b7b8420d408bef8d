/*
 * Keeps the stage time scale reset callable as an empty function.
 */
#include "stage/stage_time.h"

void ResetStageTimeScale() {}
