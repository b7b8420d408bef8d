#pragma once
// Writer of the demo movies: generated frames (a colour field with a bar sweeping
// across and one block per second) and a sine tone, encoded with the platform's
// movie encoder.
#include <cstdint>
#include <string>

#include "lib/byte_writer.h"

// The picture of frame `frame`: BGRA, width x height.
void DrawDemoMovieFrame(int frame, int width, int height, std::uint32_t colour, std::uint8_t* bgra);

// Encodes a movie into a file; false when the encoder fails.
bool WriteDemoMovie(const std::string& path, int width, int height, int fps, int frames, std::uint32_t colour,
                    float toneHz);

// Registers the generator "movie <width> <height> <fps> <seconds> <rrggbb> <tone hz>".
void RegisterMovieDemoGenerators();
