/*
 * Draws test pictures by frame number and has the platform's encoder turn them into a movie with a
 * tone. A frame depends on its number, the size and the colour alone, so the encoder's callback
 * needs no state between calls. The encoder writes to a path, so the generator goes through a
 * temporary file and reads the bytes back.
 */
#include "lib/movie_writer.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "lib/demo_manifest.h"
#include "platform/movie/movie_decoder.h"

void DrawDemoMovieFrame(int frame, int width, int height, std::uint32_t colour, std::uint8_t* bgra) {
  const int r = colour >> 16 & 0xFF, g = colour >> 8 & 0xFF, b = colour & 0xFF;
  // The bar starts again at the left once it has passed the width: at 320 pixels, frame 20 looks
  // like frame 0. The width must not be 0.
  const int bar = (frame * 16) % width;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = bgra + (static_cast<std::size_t>(y) * width + x) * 4;
      // A vertical shade of the colour, a light bar that moves 16 pixels a frame.
      const int shade = 128 + 127 * y / height;
      const bool inBar = x >= bar && x < bar + 24;
      // Bytes go blue, green, red, alpha. The shade grows from 128 in the top row to at most 254,
      // so a channel of 200 starts at 100.
      p[0] = static_cast<std::uint8_t>(inBar ? 240 : b * shade / 255);
      p[1] = static_cast<std::uint8_t>(inBar ? 240 : g * shade / 255);
      p[2] = static_cast<std::uint8_t>(inBar ? 240 : r * shade / 255);
      p[3] = 255;
    }
  // One white block in the top row per frame shown, so a frame can be told by its blocks.
  for (int n = 0; n <= frame % 30; ++n)
    for (int y = 8; y < 24 && y < height; ++y)
      for (int x = 8 + n * 24; x < 8 + n * 24 + 16 && x < width; ++x) {
        // Blocks are 16 pixels wide and 24 apart. Frame 0 shows one, frame 29 thirty and frame 30
        // one again; the thirtieth ends at x = 720, so narrower pictures cut it off.
        std::uint8_t* p = bgra + (static_cast<std::size_t>(y) * width + x) * 4;
        p[0] = p[1] = p[2] = 255;
      }
}

bool WriteDemoMovie(const std::string& path, int width, int height, int fps, int frames, std::uint32_t colour,
                    float toneHz) {
  return movie::EncodeMovie(
      path.c_str(), width, height, fps, frames,
      [&](int frame, std::uint8_t* bgra) { DrawDemoMovieFrame(frame, width, height, colour, bgra); }, toneHz);
}

void RegisterMovieDemoGenerators() {
  RegisterDemoGenerator("movie", [](const std::string& name, const GeneratorCall& call) {
    if (call.args.size() < 6) throw std::runtime_error("movie needs: width height fps seconds rrggbb tone-hz");
    const int w = std::stoi(call.args[0]), h = std::stoi(call.args[1]), fps = std::stoi(call.args[2]);
    const float seconds = std::stof(call.args[3]);
    const auto colour = static_cast<std::uint32_t>(std::stoul(call.args[4], nullptr, 16));
    // The process id keeps generators running at the same time from sharing a file.
    const std::string tmp = "/tmp/demo_movie_" + std::to_string(getpid()) + ".mp4";
    // The frame count is cut to a whole number: 2.5 seconds at 15 fps give 37 frames.
    if (!WriteDemoMovie(tmp, w, h, fps, static_cast<int>(seconds * static_cast<float>(fps)), colour,
                        std::stof(call.args[5])))
      throw std::runtime_error("the movie encoder failed");
    std::ifstream in(tmp, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(tmp.c_str());
    return std::vector<std::pair<std::string, Bytes>>{{name, bytes}};
  });
}
