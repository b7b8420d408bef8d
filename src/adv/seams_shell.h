#pragma once
// Adventure-layer services the shell calls before that layer exists.

// The display text of a text key; null while no text tables exist.
const char* TextByKey(const char* key, int occurrence);
