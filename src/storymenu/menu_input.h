#pragma once
// What every screen of the story menu shares: the system sounds of menu
// input, the help bar's line widths and the help texts by key.
#include "input/input.h"
#include "sound/sound_layer.h"
#include "ui/ui_text_utils.h"

inline constexpr int kSystemSeBank = 1;
inline constexpr int kSeRefuse = 12;
inline constexpr int kSeBack = 29;
inline constexpr int kSeCursor = 32;
inline constexpr int kSeConfirm = 36;
inline constexpr float kUpperHelpWidth = 760.0f;
inline constexpr float kLowerHelpWidth = 940.0f;

inline void PlayMenuSe(int cue) { PlaySystemSe(kSystemSeBank, cue); }
inline const char* SystemHelpText(const char* key, int occurrence) { return HelpTextByName(key, occurrence); }
