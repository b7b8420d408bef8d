#pragma once
// Sound category volumes set by the options.
constexpr int kSoundCategoryCount = 24;
void SetCategoryVolume(int category, float volume);
float GetCategoryVolume(int category);  // last value set; 1.0 before any
