#pragma once
// Movies: a decoder of one file (video frames as 32-bit BGRA in memory order, the
// layout of A8R8G8B8 textures; sound as interleaved float), a playback that
// decodes on a thread of its own a few frames ahead of a clock the caller
// advances, and an encoder for the data writers.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace movie {

struct MovieInfo {
  int width = 0, height = 0;
  double fps = 0.0;
  double duration = 0.0;  // seconds
  bool hasAudio = false;
  int sampleRate = 0, channels = 0;
};

class MovieDecoder {
 public:
  // Null, logged with the path, when the file does not open or holds no video
  // the decoder can read.
  static std::unique_ptr<MovieDecoder> Open(const char* path);
  ~MovieDecoder();
  const MovieInfo& info() const;
  // Decoded sound goes to the sink as it comes (interleaved float at the info's
  // rate and channels, at most 2).
  void SetAudioSink(std::function<void(const float* frames, int count)> sink);
  // The next video frame (width x height x 4 bytes) and its time in seconds;
  // false at the end of the file or on an error that ends it (logged).
  bool DecodeNextFrame(std::vector<std::uint8_t>* bgra, double* seconds);

  struct State;

 private:
  MovieDecoder() = default;
  std::unique_ptr<State> s_;
};

class MoviePlayback {
 public:
  // Starts decoding on its own thread, the sound into a mixer stream at `volume`
  // (a linear gain). Null when the file does not open.
  static std::unique_ptr<MoviePlayback> Start(const char* path, float volume);
  ~MoviePlayback();
  const MovieInfo& info() const;
  // Moves the movie clock on (nothing while paused).
  void Advance(double seconds);
  void SetPaused(bool paused);
  bool paused() const;
  double clock() const;
  // The clock has reached the movie's end (or the file ended before it).
  bool Finished() const;
  // The newest frame due at the clock, when it differs from the last one taken.
  bool TakeFrame(std::vector<std::uint8_t>* bgra);
  int framesShown() const;

  struct State;

 private:
  MoviePlayback() = default;
  std::unique_ptr<State> s_;
};

// Writes a movie of `frames` pictures drawn by `draw` (frame index, BGRA pixels)
// at `fps`, with a sine tone of `toneHz` when it is above 0. False, logged, on failure.
bool EncodeMovie(const char* path, int width, int height, int fps, int frames,
                 const std::function<void(int frame, std::uint8_t* bgra)>& draw, float toneHz);

}  // namespace movie
