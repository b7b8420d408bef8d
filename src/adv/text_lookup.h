#pragma once
// The adventure layer's text lookup, before its text tables exist.

// The display text of a text key; null while no text tables exist.
const char* TextByKey(const char* key, int occurrence);
