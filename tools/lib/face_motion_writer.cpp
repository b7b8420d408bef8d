/*
 * Writes face motions as a stream of 32-bit words in either byte order, and builds them from a
 * text source. ParseFaceMotionText collects the settings first and lays out the tracks after the
 * last line, because the track count depends on the version, which may stand on any line.
 * WriteFaceMotion writes a header whose fields grow with the version, then each track with all its
 * frames.
 */
#include "lib/face_motion_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "lib/demo_manifest.h"
#include "portrait/facerig/face_motion_data.h"

namespace facerig_tools {

int FaceMotionTracks(const FaceMotionSource& s) {
  // Versions that do not store these counts use fixed ones, so the source's own width and direct
  // values are ignored there.
  const int width = s.version >= 2 ? s.width : 32, direct = s.version >= 3 ? s.direct : 35;
  return FaceMotionTrackCount(s.version, width, direct);
}

Bytes WriteFaceMotion(const FaceMotionSource& s) {
  Bytes b;
  // All output goes through this, floats included, so the byte order is decided in one place.
  auto word = [&](std::uint32_t v) { PutU32(b, s.bigEndian ? SwapBytes32(v) : v); };
  auto real = [&](float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    word(bits);
  };
  // Any override from 0 up replaces the layout's count, both in the header and in the number of
  // tracks written below.
  const int tracks = s.trackCountOverride >= 0 ? s.trackCountOverride : FaceMotionTracks(s);
  word(kFaceMotionMagic);
  word(static_cast<std::uint32_t>(s.version));
  real(s.frameRate);
  word(static_cast<std::uint32_t>(tracks));
  if (s.version >= 2) word(static_cast<std::uint32_t>(s.width));
  if (s.version >= 3) word(static_cast<std::uint32_t>(s.direct));
  word(static_cast<std::uint32_t>(s.frames));
  if (s.version >= 2) {
    word(static_cast<std::uint32_t>(s.loopStart));
    word(static_cast<std::uint32_t>(s.loopEnd));
    word(s.hasBlock ? 1 : 0);
    if (s.hasBlock) {
      if (s.version >= 4) {
        for (std::uint32_t w : s.block) word(w);
      } else {
        // The older 21-word form has no word 19 (the reader repeats word 18
        // there): words 20 and 21 sit one word lower.
        for (int w = 0; w <= 18; ++w) word(s.block[w]);
        word(s.block[20]);
        word(s.block[21]);
      }
    }
  }
  if (s.version >= 5)
    for (float v : s.values) real(v);
  for (int t = 0; t < tracks; ++t)
    for (int f = 0; f < s.frames; ++f) {
      const bool has = t < static_cast<int>(s.tracks.size()) && !s.tracks[t].empty();
      // A short track repeats its last value: {0.2, 0.5} over four frames gives 0.2, 0.5, 0.5,
      // 0.5. The empty test must come first, as size() - 1 would wrap for an empty track.
      real(has ? s.tracks[t][std::min<std::size_t>(f, s.tracks[t].size() - 1)] : 0.0f);
    }
  return b;
}

FaceMotionSource ParseFaceMotionText(const std::string& text) {
  FaceMotionSource s;
  std::istringstream in(text);
  std::string line;
  float keep = 1.0f;
  struct Wave {
    int track;
    float centre, amplitude, periods;
  };
  // Waves and fixed tracks wait here until the whole text is read, since their indices cannot be
  // checked before the track count is known.
  std::vector<Wave> waves;
  std::vector<std::pair<int, std::vector<float>>> fixed;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream l(line);
    std::string key;
    if (!(l >> key)) continue;
    // Each branch reports through this flag, so a single throw names the line for every kind of
    // mistake.
    bool ok = true;
    if (key == "version") {
      ok = static_cast<bool>(l >> s.version);
    } else if (key == "rate") {
      ok = static_cast<bool>(l >> s.frameRate);
    } else if (key == "frames") {
      ok = static_cast<bool>(l >> s.frames);
    } else if (key == "loop") {
      ok = static_cast<bool>(l >> s.loopStart >> s.loopEnd);
    } else if (key == "block") {
      // "block defaults": the procedural animation's own settings while it plays.
      std::string which;
      ok = static_cast<bool>(l >> which) && which == "defaults";
      s.hasBlock = true;
      SetFaceAnimParamDefaults(s.block.data());
    } else if (key == "keep") {
      ok = static_cast<bool>(l >> keep);
    } else if (key == "track") {
      int t;
      ok = static_cast<bool>(l >> t);
      std::vector<float> values;
      // Takes numbers until the line ends or a word does not read as one; at least one value is
      // needed.
      for (float v; l >> v;) values.push_back(v);
      ok = ok && !values.empty();
      fixed.emplace_back(t, values);
    } else if (key == "wave") {
      Wave w{};
      ok = static_cast<bool>(l >> w.track >> w.centre >> w.amplitude >> w.periods);
      waves.push_back(w);
    } else {
      ok = false;
    }
    if (!ok) throw std::runtime_error("face motion line " + std::to_string(number) + " does not read: " + line);
  }
  // The wave formula divides by frames - 1, which needs two frames or more.
  if (s.frames < 2) throw std::runtime_error("a face motion needs at least two frames");
  const int count = FaceMotionTracks(s);
  s.tracks.assign(static_cast<std::size_t>(count), {});
  auto place = [&](int t) -> std::vector<float>& {
    if (t < 0 || t >= count) throw std::runtime_error("face motion track " + std::to_string(t) + " out of range");
    return s.tracks[static_cast<std::size_t>(t)];
  };
  // The keep factors are the last tracks of the layout. They are set first, so a track line for
  // the same index replaces them, and a wave replaces both, whatever the order in the text.
  if (s.version >= 2)
    for (int k = count - kFaceMotionKeepTracks; k < count; ++k) place(k) = {keep};
  for (auto& [t, values] : fixed) place(t) = values;
  for (const Wave& w : waves) {
    std::vector<float>& track = place(w.track);
    track.resize(static_cast<std::size_t>(s.frames));
    // The last frame completes the final period. Centre 0.5, amplitude 0.2 and one period over
    // five frames give 0.5, 0.7, 0.5, 0.3, 0.5.
    for (int f = 0; f < s.frames; ++f)
      track[f] = w.centre + w.amplitude * std::sin(6.2831853f * w.periods * static_cast<float>(f) /
                                                   static_cast<float>(s.frames - 1));
  }
  return s;
}

void RegisterFaceMotionDemoGenerator() {
  RegisterDemoGenerator("face-motion", [](const std::string& name, const GeneratorCall& call) {
    if (call.args.empty()) throw std::runtime_error("face-motion needs a source");
    std::ifstream in(call.sourceDir + "/" + call.args[0], std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + call.args[0]);
    std::ostringstream text;
    text << in.rdbuf();
    return std::vector<std::pair<std::string, Bytes>>{{name, WriteFaceMotion(ParseFaceMotionText(text.str()))}};
  });
}

}  // namespace facerig_tools
