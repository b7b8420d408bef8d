/*
 * The poll does nothing when called and keeps no state.
 */
#include "system/frame_bridges.h"

void PollFrameInput() {}
