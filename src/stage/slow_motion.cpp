#include "stage/slow_motion.h"

float GetSlowMotionFactor() { return 1.0f; }
