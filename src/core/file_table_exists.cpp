/*
 * Answers through FileExists, so no table slot is used.
 */
#include "core/file_table.h"

bool SaveImageExists(const char* path) { return FileExists(path); }
