#pragma once
// Stage services the shell calls before the stage exists.

void ResetStageTimeScale();
