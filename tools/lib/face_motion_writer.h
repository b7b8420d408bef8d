#pragma once
// Writer of face motions ("ANIM" entries, layout in
// portrait/facerig/face_motion_data.h) in either byte order, and a reader of
// their text sources for the demo portraits.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/byte_writer.h"
#include "portrait/facerig/face_model_data.h"

namespace facerig_tools {

struct FaceMotionSource {
  int version = 5;
  float frameRate = 30.0f;
  int width = 32;   // C (version 2 on)
  int direct = 35;  // D (version 3 on)
  int frames = 2;   // E
  int loopStart = 0, loopEnd = 0;
  bool hasBlock = false;
  std::array<std::uint32_t, kFaceAnimParamWords> block{};  // written as 84 bytes in versions 2 and 3
  std::array<float, 4> values{0.0f, 0.0f, 0.5f, 0.5f};
  // tracks[t][f]; empty tracks are written as zeros. A track count that is
  // not the layout's is written as it is (for refused data).
  std::vector<std::vector<float>> tracks;
  int trackCountOverride = -1;
  bool bigEndian = false;
};

// The layout's track count for the source's version, width and direct count.
int FaceMotionTracks(const FaceMotionSource& source);
Bytes WriteFaceMotion(const FaceMotionSource& source);

// Registers "face-motion <source.txt>".
void RegisterFaceMotionDemoGenerator();

// Text source, one setting a line ('#' starts a comment):
//   version <n>  rate <fps>  frames <n>  loop <start> <end>
//   block defaults        the procedural animation's default settings
//   keep <value>          every frame's four keep factors
//   track <index> <value at frame 0> ... (the rest of the frames keep the last value)
//   wave <index> <centre> <amplitude> <periods>   a sine over the frames
FaceMotionSource ParseFaceMotionText(const std::string& text);

}  // namespace facerig_tools
