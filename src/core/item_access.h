#pragma once
// Small services for the stage's pickup items and the setup screen's edit
// panel. They hold no state; the records belong to the stage and the story
// menu.
#include "stage/seams_input.h"
#include "storymenu/seams_input.h"

// Builds a cleared pickup item in memory the caller has taken; a null block
// is left alone.
void ConstructItemInPlace(void* block);
