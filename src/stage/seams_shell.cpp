/*
 * Gives the stage time scale reset an empty body, so calling it changes nothing.
 */
#include "stage/seams_shell.h"

void ResetStageTimeScale() {}
