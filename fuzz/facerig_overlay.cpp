// Hair and beard point-list texts from arbitrary bytes: each is tried as a
// hair overlay and as a beard, attached to the demo-like model, fitted, drawn
// and freed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/log.h"
#include "lib/facerig_attachment_writer.h"
#include "lib/facerig_model_writer.h"
#include "portrait/facerig/facerig.h"
#include "portrait/facerig/facerig_overlay.h"

namespace {
Bytes g_model;
// Made once and read by each input through a GreyMap that points at this storage, so it must not
// be resized while a map is in use.
std::vector<std::uint8_t> g_depth;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  const FaceRigConfig config{10, 10, 0};
  if (!FaceRigInit(nullptr, &config)) std::abort();
  facerig_tools::FaceModelSource source;
  source.expressions.resize(2);
  source.poses.resize(2);
  // A face outline, mouth line and eyes for the overlays to measure.
  const FacePoint outline[8] = {{0.5f, 0.9f},  {0.7f, 0.7f},   {0.72f, 0.5f}, {0.7f, 0.35f},
                                {0.6f, 0.25f}, {0.55f, 0.22f}, {0.5f, 0.2f},  {0.45f, 0.22f}};
  source.rig.lists[0].count = 8;
  for (int i = 0; i < 8; ++i) source.rig.lists[0].points[i] = outline[i];
  // The tail holds two points as x and y pairs, (0.6, 0.53) and (0.4, 0.53), level with each other
  // and mirrored about x = 0.5.
  source.rig.tail[0] = 0.6f;
  source.rig.tail[1] = source.rig.tail[3] = 0.53f;
  source.rig.tail[2] = 0.4f;
  g_model = facerig_tools::WriteFaceModel(source);
  // The size must match the one given in the GreyMap below.
  g_depth = facerig_tools::WriteDomeMap(kHairMapSize, kHairMapSize, 0.5f, 0.5f, 0.5f, 200, 60);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FaceRigModel* model = LoadFaceRigModel(g_model.data(), g_model.size());
  if (!model || FaceRigSetup(model) != 1) std::abort();
  const char* text = reinterpret_cast<const char*>(data);
  const GreyMap map{kHairMapSize, kHairMapSize, g_depth.data()};
  // Arbitrary text may give no overlay at all; one that is created must have the full number of
  // guide points.
  if (HairOverlay* hair = CreateHairOverlay(text, size, &map)) {
    if (hair->pointCount != kOverlayGuidePoints) std::abort();
    // Attaching may fail, and then fitting, drawing and detaching are skipped. The overlay is
    // freed in both cases, after it has been detached.
    if (AttachHairOverlay(model, hair)) {
      SetHairOverlayFit(model, hair, 1.2f, 1.0f, 0.1f, -0.1f);
      DrawHairOverlays(model);
      DetachHairOverlay(model, hair);
    }
    FreeHairOverlay(hair);
  }
  if (BeardOverlay* beard = CreateBeardOverlay(text, size)) {
    // Four bytes fill the 2 by 2 map, from 0 to 255 so that both extremes occur.
    const std::uint8_t bytes[4] = {0, 100, 200, 255};
    SetBeardOverlayMap(beard, 2, 2, 2, bytes, 1.0f);
    if (AttachBeardOverlay(model, beard)) {
      DrawBeardOverlays(model);
      DetachBeardOverlay(model, beard);
    }
    FreeBeardOverlay(beard);
  }
  // The model goes last, since both overlays are detached from it first.
  FreeFaceRigModel(model);
  return 0;
}
