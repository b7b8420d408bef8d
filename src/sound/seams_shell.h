#pragma once
// Sound and movie services the shell calls before the sound layer exists.
#include <cstdint>

void SoundLayerInit();
void SoundLayerShutdown();
void InitComAndLocale();
// Whether the program has the focus (1) or not (0), for the movie player.
void SetMovieActive(std::uint8_t active);
