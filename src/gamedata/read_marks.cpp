#include "gamedata/read_marks.h"

int FindReadMarkScript(const char*) { return -1; }
