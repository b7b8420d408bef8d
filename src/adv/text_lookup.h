#pragma once
// The adventure layer's text lookup: the display texts of text table 2,
// answered by the game's text tables once their owner installs the source.

// The display text of a text key; null when absent or while no source is set.
const char* TextByKey(const char* key, int occurrence);
using TextByKeySource = const char* (*)(const char* key, int occurrence);
void SetTextByKeySource(TextByKeySource source);
