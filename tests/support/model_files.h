#pragma once
// Small model, motion and camera-motion files for tests that need real ones.
#include "lib/kmd_writer.h"

// One triangle, positions only, `extra` further vertices (so files differ in size).
inline tools::KmdSource TriangleModelSource(int extra = 0) {
  tools::KmdSource s;
  s.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (int i = 0; i < extra; ++i) s.positions.push_back({0, 0, static_cast<float>(i)});
  s.indices = {0, 1, 2};
  s.ranges = {{1, 0}};
  tools::KmdMaterialSource m;
  m.name = "mt";
  m.shader = "SOLD";
  s.materials = {m};
  tools::KmdMeshSource mesh;
  mesh.boxMax = Vec4(1, 1, 0, 1);
  mesh.words = {KmdDrawWord(kKmdDrawMaterial, 0), KmdDrawWord(kKmdDrawTriangles, 0)};
  s.meshes = {mesh};
  return s;
}
inline Bytes TriangleModel(int extra = 0) { return tools::WriteKmd(TriangleModelSource(extra)); }

// A motion of `tracks` tracks named "b0", "b1", ... over `frames` frames, with
// track t's translation x keyed t at frame 0.
inline Bytes SimpleMotion(int tracks = 2, int frames = 10) {
  tools::KmoSource m;
  m.frameCount = static_cast<std::int16_t>(frames);
  for (int t = 0; t < tracks; ++t) {
    tools::KmoTrackSource track;
    track.bone = "b" + std::to_string(t);
    track.channels[0] = {{0, static_cast<float>(t)}};
    m.tracks.push_back(track);
  }
  return tools::WriteKmo(m);
}

inline Bytes SimpleCameraMotion(int frames = 100) {
  tools::KmoSource m;
  m.frameCount = static_cast<std::int16_t>(frames);
  m.tracks.resize(3);
  m.tracks[0].channels[2] = {{0, 500.0f}};
  m.tracks[2].channels[2] = {{0, 35.0f}};
  return tools::WriteKcm(m, tools::KcmLensSource{});
}
