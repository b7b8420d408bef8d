/*
 * Answers every text key with null, which callers must handle.
 */
#include "adv/seams_shell.h"

const char* TextByKey(const char*, int) { return nullptr; }
