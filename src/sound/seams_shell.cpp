/*
 * Empty bodies, so the shell's calls have no effect.
 */
#include "sound/seams_shell.h"

void SoundLayerInit() {}
void SoundLayerShutdown() {}
void InitComAndLocale() {}
void SetMovieActive(std::uint8_t) {}
