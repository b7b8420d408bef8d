// The draw pass of one portrait: expression weights, the morph, the head
// transform and the groups of the face drawn in their fixed order with the
// model's layers, each mesh recorded in its draw slot. Also the picture eyes
// and the small model operations the draw uses.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "portrait/facerig/facerig_draw.h"
#include "portrait/facerig/facerig_glasses.h"
#include "portrait/facerig/facerig_overlay.h"
#include "portrait/portrait_host.h"

namespace {

// A set bit hides its part, so a mask of 0 draws everything. SetSwitchBit takes the bit's number,
// not these values: number 3 gives 0x008 and hides the face mesh.
enum SwitchBit : std::uint32_t {
  kBitTeeth = 0x001,
  kBitEyes = 0x002,
  kBitMouthLine = 0x004,
  kBitFace = 0x008,
  kBitEyelids = 0x010,
  kBitMouth = 0x020,
  kBitHair = 0x040,
  kBitShadows = 0x080,
  kBitBrows = 0x100,
  kBitGlasses = 0x200,
  kBitLayers = 0x400,
};

FaceRenderHost* Host() { return FaceRigGetHost(); }
bool Contour(const FaceRigModel* m) { return (m->flags & 1) != 0; }
bool Hidden(const FaceRigModel* m, std::uint32_t bit) { return (m->switchMask & bit) != 0; }

// The value given to the host and the value kept for the slot records may differ. The eyelids, for
// example, draw with 0.04 but record 0.1, so a slot query returns the recorded figure, not the
// applied one.
void SetBlend(FaceRigModel* m, int kind, float applied, float recorded) {
  HostSetBlendMode(Host(), kind, applied);
  m->drawState.alphaRef = recorded;
  m->drawState.blendKind = kind;
}

// Works in mask mode 1 alone. In other modes neither the host nor the recorded state changes, so
// both keep what DrawFaceRigModel set at the start of the pass.
void SetStencil(FaceRigModel* m, int mode) {
  if (m->maskMode != 1) return;
  HostSetStencilMode(Host(), mode);
  m->drawState.stencilMode = mode;
}

// The rectangle is always the full draw rectangle and just the kind changes. Callers pair a kind
// of 0 or more with a later call of -1, or the draws that follow would stay in the special region.
void Region(FaceRigModel* m, int kind) {
  const std::int32_t* r = m->drawRect;
  HostSetRegion(Host(), kind, r[0], r[1], r[2], r[3]);
  m->drawState.regionKind = kind;
  std::memcpy(m->drawState.region, r, sizeof m->drawState.region);
}

// The running alphas of one pass.
struct Alphas {
  float group = 1.0f;  // g
  float face = 1.0f;   // f
  float lash = 1.0f;   // a
  // Highest opacity so far among parts on the mark2 layer. It lives for the whole pass, so it
  // never falls: opacities 0.8 then 0.3 both draw the lashes at 0.8.
  float lashMax = 0.0f;
};

// The base moves the whole set of slots. Base 0 records eye 0 in slots 1, 3 and 5, and base 160
// records the same meshes in 161, 163 and 165.
void DrawEyes(FaceRigModel* m, const Alphas& al, int slotBase) {
  for (int eye = 0; eye < 2; ++eye) DrawPictureEye(m, eye, m->anim.gaze[eye], al.group, slotBase);
}

void DrawFaceGroup(FaceRigModel* m, const Alphas& al) {
  const float g = al.group;
  if (!Hidden(m, kBitTeeth)) {
    const FacePoint mid = {(m->standardFrame.eye0.x + m->standardFrame.eye1.x) / 2,
                           (m->standardFrame.eye0.y + m->standardFrame.eye1.y) / 2};
    float scale[2];
    // The midpoint between the standard eyes is carried into this model's own frame. The call also
    // fills both scales, which the next two lines then adjust, so it has to come first.
    const FacePoint mapped = MapToFaceFrame(m->ownFrame, mid, m->standardFrame, &scale[0], &scale[1]);
    scale[0] *= m->rig.tail[14];
    scale[1] *= m->rig.tail[15];
    const FaceLayerRect* lower = m->layerTableCount > 3 ? &m->layers[3] : nullptr;
    const FaceLayerRect* upper = m->layerTableCount > 4 ? &m->layers[4] : nullptr;
    // The lower row moves with the expressions: its offset uses the sum stored by
    // ComputeExpressionWeights, so the weights must be computed before this group is drawn. The
    // upper row keeps an offset of 0.
    DrawTeeth(scale, m, lower, FixedLayerTexture(m, 3), m->expressionAmount * mapped.y - 0.005f, -0.08f * m->depthShift,
              0, g);
    DrawTeeth(scale, m, upper, FixedLayerTexture(m, 4), 0.0f, -0.02f * m->depthShift, 1, g);
  }
  if (!Hidden(m, kBitEyes)) {
    // Overwrites the depth of both gaze vectors in the model itself on every pass. DrawPictureEye
    // uses the vector as a translation, so this value sets the eyeball's depth.
    for (float(&gaze)[3] : m->anim.gaze) gaze[2] = m->depthMidpoint;
    if (!Contour(m)) {
      SetStencil(m, 1);
      DrawEyes(m, al, 0);
      // Mask mode 0 has no stencil changes, so the eyes are drawn a second time into region 0 with
      // their own slots, 161 to 170. The normal region must be restored before the mouth line and
      // the face.
      if (m->maskMode == 0) {
        Region(m, 0);
        DrawEyes(m, al, 160);
        Region(m, -1);
      }
    } else {
      for (int eye = 0; eye < 2; ++eye) {
        DrawDrawnEye(m, eye, m->anim.gaze[eye], m->anim.headAngles, g);
        DrawContourLidLine(m, eye, FixedLayerTexture(m, 2), m->anim.lidClosure[eye][0], m->anim.lidOffset[eye], g);
      }
    }
  }
  if (!Hidden(m, kBitMouthLine)) {
    SetStencil(m, -1);
    DrawMouthLine(FixedLayerTexture(m, 2), m, g);
  }
  if (!Hidden(m, kBitFace)) {
    SetBlend(m, 0, m->faceAlphaRef, 0.0f);
    SetStencil(m, 0);
    // The face mesh takes the plain opacity, while the features around it take the group alpha.
    // Slot 30 is layer 0, as layer slots are 30 plus the layer number.
    DrawAnchoredLayer(0, m, FixedLayerTexture(m, 0), 0.0f, 1.0f, al.face, 30, m->currentWeights);
  }
  if (!Hidden(m, kBitEyelids)) {
    SetBlend(m, 0, 0.04f, 0.1f);
    SetStencil(m, 0);
    const FaceAnimOutput& a = m->anim;
    if (GetFaceGrid().meshOption) {
      // The lid at four instants of the blink, each fainter than the last.
      for (int pass = 0; pass < 4; ++pass) {
        for (int eye = 0; eye < 2; ++eye)
          DrawEyelidBand(eye, m, FixedLayerTexture(m, 0), a.lidClosure[eye][pass], a.lidOpacity[eye][pass],
                         a.lidOffset[eye], g, 1, pass, eye ? 13 : 11);
        if (Contour(m))
          for (int eye = 0; eye < 2; ++eye)
            DrawEyelidBlur(m, eye, FixedLayerTexture(m, 20), a.lidClosure[eye][pass], a.lidOpacity[eye][pass],
                           a.lidOffset[eye], g);
      }
    } else {
      // Without the mesh option one band per eye is drawn from the first blink instant, as kind 2
      // instead of kind 1.
      for (int eye = 0; eye < 2; ++eye)
        DrawEyelidBand(eye, m, FixedLayerTexture(m, 0), a.lidClosure[eye][0], a.lidOpacity[eye][0], a.lidOffset[eye], g,
                       2, 0, eye ? 13 : 11);
    }
    if (m->maskMode == 0) {
      Region(m, 1);
      // This extra draw for mask mode 0 uses a fixed alpha of 1, not the group alpha, and separate
      // slots, so it leaves the records of the visible lids in 11 and 13 alone.
      for (int eye = 0; eye < 2; ++eye)
        DrawEyelidBand(eye, m, FixedLayerTexture(m, 0), a.lidClosure[eye][0], a.lidOpacity[eye][0], a.lidOffset[eye],
                       1.0f, 3, 0, eye ? 173 : 171);
      Region(m, -1);
    }
  }
  if (!Hidden(m, kBitMouth)) {
    SetStencil(m, -1);
    DrawMouthPatch(m, FixedLayerTexture(m, 1), g);
    DrawBeardOverlays(m);
  }
}

// A null part means a model without parts, whose brows are drawn at full opacity. The caller has
// already checked that a given part is shown.
void DrawBrowGroup(FaceRigModel* m, const FaceRigPart* part) {
  if (Hidden(m, kBitBrows) || Contour(m)) return;
  const float alpha = part ? part->opacity : 1.0f;
  DrawBrowPatch(m, 0, FixedLayerTexture(m, 14), alpha);
  DrawBrowPatch(m, 1, FixedLayerTexture(m, 15), alpha);
}

void DrawLashLines(FaceRigModel* m, float alpha, int slot0, int slot1) {
  const FaceAnimOutput& a = m->anim;
  DrawEyelidBand(0, m, FixedLayerTexture(m, 1), a.lidClosure[0][0], a.lidOpacity[0][0], a.lidOffset[0], alpha, 0, 0,
                 slot0);
  DrawEyelidBand(1, m, FixedLayerTexture(m, 1), a.lidClosure[1][0], a.lidOpacity[1][0], a.lidOffset[1], alpha, 0, 0,
                 slot1);
}

// Draws the hair and, when this part carries mark2 or there are no parts, the eyelash lines over
// it. Leaving early for contour mode or hidden hair skips those lashes too. Otherwise the lashes
// come from DrawOtherLayer, when it reaches the mark2 layer.
void DrawHairGroup(FaceRigModel* m, const FaceRigPart* part, Alphas& al) {
  if (Contour(m) || Hidden(m, kBitHair)) return;
  if (!part) {
    SetStencil(m, 3);
    DrawSimpleLayer(2, m, FixedLayerTexture(m, 5), 0.0f, 1.0f, 1.0f, 32);
  } else {
    SetStencil(m, part->mark1 ? 3 : -1);
    // A part that is not shown gives 0 here, which also turns off the lash lines below.
    if (part->mark2) al.lash = part->shown * part->opacity;
    if (part->shown && part->opacity > 0.0f)
      DrawSimpleLayer(2, m, FixedLayerTexture(m, 5), 0.0f, 1.0f, part->opacity, 32);
    if (m->maskMode == 0 && m->mark2Layer == 2) DrawRegionQuad(m);
  }
  if ((!part || part->mark2) && al.lash != 0.0f) {
    SetStencil(m, -1);
    DrawLashLines(m, al.lash, 12, 14);
  }
}

void DrawShadowGroup(FaceRigModel* m, const Alphas& al) {
  if (Hidden(m, kBitShadows)) return;
  SetStencil(m, -1);
  const FaceAnimOutput& a = m->anim;
  for (int eye = 0; eye < 2; ++eye)
    DrawEyeShadow(m, eye, FixedLayerTexture(m, 2), a.lidClosure[eye][0], a.lidOpacity[eye][0], a.lidOffset[eye],
                  al.group);
}

// The map turns a layer into a slot, and each step is checked before it is used as an index. The
// draw loop skips a part that fails this test entirely, including its lash lines and region quad.
bool HasDepthBuffer(const FaceRigModel* m, int layer) {
  if (layer < 0 || layer >= kFaceLayerMapSize) return false;
  const int s = m->setB.map[layer];
  return s != kFaceNoSlot && s < m->setB.slotCount && m->setB.slots[s] != nullptr;
}

void DrawOtherLayer(FaceRigModel* m, const FaceRigPart& part, float depthOffset, Alphas& al) {
  const int n = part.layer;
  if (!Hidden(m, kBitLayers) && part.shown && part.opacity != 0.0f) {
    SetBlend(m, part.blendKind, 0.0f, 0.0f);
    SetStencil(m, part.mark1 ? 3 : 0);
    TextureBox* texture = PartLayerTexture(m, n);
    // Parts of group 2 are drawn without the expression weights; the others are handed the current
    // ones.
    if (part.group == 2)
      DrawSimpleLayer(n, m, texture, depthOffset, part.follow, part.opacity, 30 + n);
    else
      DrawAnchoredLayer(n, m, texture, depthOffset, part.follow, part.opacity, 30 + n, m->currentWeights);
  }
  // The region quad and the lash lines depend on the part's position in the order, not on its
  // visibility, so they run even when the layer itself was skipped above.
  if (m->maskMode == 0 && n == m->mark1Layer) DrawRegionQuad(m);
  if (n == m->mark2Layer) {
    al.lashMax = std::fmax(al.lashMax, part.opacity);
    al.lash = part.opacity;
    DrawLashLines(m, al.lashMax, 172, 174);
  }
}

// Finds the mesh behind a slot. Slots 161 to 174 are second draws of meshes that also have a low
// slot, so 3 and 163 return the same eyeball. Slots 30 to 160 are layers, slot 35 being layer 5,
// and a layer past the mesh count gives null.
HostMesh* SlotMesh(const FaceRigModel* m, int t) {
  auto layerMesh = [m](int n) { return n >= 0 && n < m->setECount && m->layerMeshes ? m->layerMeshes[n] : nullptr; };
  HostMesh* const* var = m->variantTable;
  switch (t) {
    case 0: return m->setupMeshes[kFaceMeshMouthPatch];
    case 1:
    case 161: return var[kFaceVarEyeShadow0];
    case 2: return m->setupMeshes[kFaceMeshEyePiece1Eye0];
    case 3:
    case 163: return var[kFaceVarEyeBall0];
    case 4: return m->setupMeshes[kFaceMeshEyePiece1Eye0 + 1];
    case 5:
    case 165: return var[kFaceVarEyeReflect0];
    case 6:
    case 166: return var[kFaceVarEyeShadow0 + 1];
    case 7: return m->setupMeshes[kFaceMeshEyePiece1Eye0 + 2];
    case 8:
    case 168: return var[kFaceVarEyeBall0 + 1];
    case 9: return m->setupMeshes[kFaceMeshEyePiece1Eye0 + 3];
    case 10:
    case 170: return var[kFaceVarEyeReflect0 + 1];
    case 11:
    case 171: return m->setupMeshes[kFaceMeshEyelid0];
    case 12:
    case 172: return m->setupMeshes[kFaceMeshLash0];
    case 13:
    case 173: return m->setupMeshes[kFaceMeshEyelid0 + 1];
    case 14:
    case 174: return m->setupMeshes[kFaceMeshLash0 + 1];
    case 15: return var[kFaceVarBrow0];
    case 16: return var[kFaceVarBrow0 + 1];
    case 17: return var[kFaceVarUpperTeeth];
    case 18: return var[kFaceVarLowerTeeth];
    case 19: return m->setupMeshes[kFaceMeshLidLine0];
    case 20: return m->setupMeshes[kFaceMeshLidLine0 + 1];
    case 21: return m->setupMeshes[kFaceMeshMouthLine];
    case 22: return m->setupMeshes[kFaceMeshShadow0];
    case 23: return m->setupMeshes[kFaceMeshShadow0 + 1];
    case 24: return m->setupMeshes[kFaceMeshBlur0];
    case 25: return m->setupMeshes[kFaceMeshBlur0 + 1];
    case 175: return layerMesh(0);
    case 176: return m->setupMeshes[kFaceMeshFullQuad];
    default: break;
  }
  if (t >= 30 && t <= 160) return layerMesh(t - 30);
  return nullptr;
}

// Tests just the value array, so the slot matrices and drawn flags have to be allocated together
// with it.
bool ValidSlot(const FaceRigModel* m, int slot) { return m && m->slotValues && slot >= 0 && slot < kFaceDrawSlots; }

}  // namespace

// Half a sine wave from -90 to 90 degrees, scaled to 0..1, with input outside that range clamped.
// For 0.25 the angle is -45 degrees and the result about 0.146.
float SineEase(float x) {
  if (x <= 0.0f) return 0.0f;
  if (x >= 1.0f) return 1.0f;
  if (x == 0.5f) return 0.5f;
  return std::sin((180.0f * x - 90.0f) * kFacePi / 180.0f) * 0.5f + 0.5f;
}

// Each weight is the raw value, or its eased form when the expression asks for it, and the sum
// weighs them by contribution. An eased 0.25 with contribution 0.5 adds about 0.073. Without
// values all weights become 0. Raw values are not clamped.
void ComputeExpressionWeights(const FaceExpression* expressions, float* amount, const float* values, int count,
                              float* weights) {
  float sum = 0.0f;
  for (int i = 0; i < count; ++i) {
    const float v = values ? values[i] : 0.0f;
    weights[i] = expressions[i].eased == 1 ? SineEase(v) : v;
    sum += weights[i] * expressions[i].contribution;
  }
  if (amount) *amount = sum;
}

// Takes a snapshot of the current matrix and the recorded state, so call it after the transform
// and the state are set and before either changes. A second call for the same slot replaces the
// first, and an invalid slot is ignored.
void RecordDrawSlot(FaceRigModel* m, int slot, int drawn) {
  if (!ValidSlot(m, slot)) return;
  GetFaceMatrix(m->slotMatrices[slot]);
  std::int32_t* v = m->slotValues[slot];
  // Keeps the float's bits in an integer cell; FaceRigGetSlotAlphaRef copies them back the same
  // way.
  std::memcpy(&v[0], &m->drawState.alphaRef, 4);
  v[1] = m->drawState.blendKind;
  v[2] = m->drawState.stencilMode;
  v[3] = m->drawState.tag;
  v[4] = m->drawState.regionKind;
  std::memcpy(&v[5], m->drawState.region, sizeof m->drawState.region);
  m->slotDrawn[slot] = static_cast<std::uint8_t>(drawn);
}

// Runs one pass in a fixed order: reset the records, compute weights, morph, set the head
// transform, then draw. The morph needs the new weights and the drawing needs both. Returns 0 with
// an error set for a null model, an empty rectangle or missing slot flags.
int DrawFaceRigModel(FaceRigModel* m, int x, int y, int w, int h) {
  if (!m || w < 1 || h < 1 || !m->slotDrawn) {
    FaceRigSetError(kFaceRigBadArgument);
    return 0;
  }
  // Clears just the flags. Matrices and values of slots not drawn this time stay from earlier
  // passes, so readers should check the flag first.
  std::memset(m->slotDrawn, 0, kFaceDrawSlots);
  m->drawRect[0] = x;
  m->drawRect[1] = y;
  m->drawRect[2] = w;
  m->drawRect[3] = h;
  FaceRenderHost* host = Host();
  HostBeginDraw(host, x, y, w, h);
  HostSetBlendMode(host, 0, 0.01f);
  HostSetStencilMode(host, -1);
  HostSetTag(host, 0, nullptr);
  // Restarts the recorded state along with the host's. SetStencil may leave its field untouched
  // for the whole pass, and a value from the last pass would otherwise reach the slots.
  m->drawState = {0.01f, -1, 0, 0, -1, {x, y, w, h}};

  if (m->currentWeights && m->expressions)
    ComputeExpressionWeights(m->expressions, &m->expressionAmount, m->expressionArrays[0], m->expressionCount,
                             m->currentWeights);
  const bool withParts = m->partCount > 0;
  if (withParts)
    MorphLayeredMeshes(m->currentWeights, m);
  else
    MorphFixedMeshes(m->currentWeights, m);

  // The last of layers 0 and 2 in the list decides. With the face before the hair this ends false
  // and the hair part draws the shadows; with the hair first, or absent, the face part draws them
  // after itself.
  bool shadowAfterFace = true;
  for (int i = 0; i < m->partCount; ++i) {
    if (m->parts[i].layer == 2) shadowAfterFace = false;
    if (m->parts[i].layer == 0) shadowAfterFace = true;
  }
  SetFaceTransform(m->pivot, m->anim.headAngles, m->anim.headOffset);
  ApplyFaceMatrix();

  Alphas al;
  if (!withParts) {
    DrawFaceGroup(m, al);
    DrawBrowGroup(m, nullptr);
    DrawHairGroup(m, nullptr, al);
    DrawShadowGroup(m, al);
  } else {
    for (int i = 0; i < m->partCount; ++i) {
      const FaceRigPart& part = m->parts[i];
      // Grows with the part's place in the list, so later layers get a larger offset. With a depth
      // range of 255, part 4 gets 4 * 0.0625 = 0.25.
      const float depthOffset = m->depthRange * static_cast<float>(i) / 255.0f * 0.0625f;
      if (!HasDepthBuffer(m, part.layer)) continue;
      switch (part.layer) {
        case 0: {
          const float o2 = part.opacity * part.opacity;
          // The fourth power makes the features fade much faster than the face: at opacity 0.5
          // they draw at 0.0625. It is set even for a face that is not shown, so shadows drawn
          // later by the hair part then get alpha 0.
          al.group = part.shown * o2 * o2;
          al.face = part.opacity;
          if (part.shown && part.opacity != 0.0f) {
            DrawFaceGroup(m, al);
            if (shadowAfterFace) DrawShadowGroup(m, al);
          }
          break;
        }
        case 1:
          if (part.shown && part.opacity != 0.0f) DrawBrowGroup(m, &part);
          break;
        case 2:
          // No visibility test here: DrawHairGroup makes its own, and the eye shadows must still
          // be drawn when the hair is not shown.
          DrawHairGroup(m, &part, al);
          DrawShadowGroup(m, al);
          break;
        default: DrawOtherLayer(m, part, depthOffset, al); break;
      }
    }
  }
  SetBlend(m, 0, 0.0f, 0.0f);
  if (FaceRigHasGlasses(m) && !Hidden(m, kBitGlasses)) DrawFaceGlasses(m);
  if (FaceRigHasHairOverlays(m)) DrawHairOverlays(m);
  return 1;
}

// Draws the full quad outside the head transform, so it does not turn with the face. The matrix,
// region and tag are all put back at the end, since the parts that follow rely on them.
void DrawRegionQuad(FaceRigModel* m) {
  float saved[16];
  GetFaceMatrix(saved);
  const float zero[3] = {0, 0, 0}, offset[3] = {0, 0, -7.0f};
  SetFaceTransform(zero, zero, offset);
  ApplyFaceMatrix();
  HostMesh* quad = m->setupMeshes[kFaceMeshFullQuad];
  const float white[4] = {1, 1, 1, 1};
  HostSetMeshTint(Host(), quad, white);
  float current[16];
  GetFaceMatrix(current);
  HostSetRegion(Host(), 2, 0, 0, 512, 512);
  HostSetTag(Host(), 2, current);
  m->drawState.regionKind = 2;
  // The record differs from the host call: it stores the size of the draw rectangle, not 512 by
  // 512.
  m->drawState.region[0] = m->drawState.region[1] = 0;
  m->drawState.region[2] = m->drawRect[2];
  m->drawState.region[3] = m->drawRect[3];
  m->drawState.tag = 2;
  // Must come while the tag, region and matrix of the quad are still in force, as the slot copies
  // them.
  RecordDrawSlot(m, 176, 1);
  // The corners at -2 and 2 cover the whole picture in portrait space, where 0 and 1 map to those
  // values.
  SetQuadPositionsAndDraw(quad, -2, 2, 2, -2, 0);
  HostSetRegion(Host(), -1, m->drawRect[0], m->drawRect[1], m->drawRect[2], m->drawRect[3]);
  HostSetTag(Host(), 0, current);
  m->drawState.regionKind = -1;
  std::memcpy(m->drawState.region, m->drawRect, sizeof m->drawState.region);
  m->drawState.tag = 0;
  SetFaceMatrix(saved);
  ApplyFaceMatrix();
}

// ---- picture eyes ----

void DrawPictureEye(FaceRigModel* m, int eye, const float gaze[3], float alpha, int base) {
  const FacePointList& landmarks = m->rig.lists[10];
  // The landmark order is the reverse of the eye numbers: eye 0 uses point 1 and eye 1 uses point
  // 0. An eye without its landmark is not drawn.
  const int point = eye == 0 ? 1 : 0;
  if (landmarks.count <= point) return;
  const float ex = 4 * landmarks.points[point].x - 2, ey = 4 * landmarks.points[point].y - 2;
  TextureBox* shadow = FixedLayerTexture(m, eye ? 9 : 8);
  TextureBox* ball = FixedLayerTexture(m, eye ? 7 : 6);
  TextureBox* reflect = FixedLayerTexture(m, eye ? 11 : 10);
  FaceRenderHost* host = Host();
  const float zero[3] = {0, 0, 0}, centre[3] = {ex, ey, 0};
  const float tint[4] = {1, 1, 1, alpha};
  auto draw = [&](HostMesh* mesh, TextureBox* texture, int slot) {
    // The slot is recorded before the mesh test, so it counts as drawn even when the mesh is null.
    RecordDrawSlot(m, slot, 1);
    HostSetMeshTint(host, mesh, tint);
    HostSetTexture(host, texture);
    if (mesh) HostDrawMesh(host, mesh);
  };
  float saved[16];
  GetFaceMatrix(saved);
  MulFaceTransform(zero, zero, centre);
  ApplyFaceMatrix();
  draw(m->variantTable[kFaceVarEyeShadow0 + eye], shadow, base + (eye ? 6 : 1));
  MulFaceTransform(zero, zero, gaze);
  ApplyFaceMatrix();
  draw(m->variantTable[kFaceVarEyeBall0 + eye], ball, base + (eye ? 8 : 3));
  // Goes back to the head matrix and centres again, which drops the gaze shift; otherwise the
  // reflection would move with the eyeball.
  SetFaceMatrix(saved);
  MulFaceTransform(zero, zero, centre);
  ApplyFaceMatrix();
  draw(m->variantTable[kFaceVarEyeReflect0 + eye], reflect, base + (eye ? 10 : 5));
  SetFaceMatrix(saved);
  ApplyFaceMatrix();
}

// State 1 means the layer lives in the model's main texture; any other state, or no state entry,
// falls back to the layer's own texture. Numbers out of range give null.
TextureBox* FixedLayerTexture(const FaceRigModel* m, int k) {
  if (k < 0 || k >= kFaceFixedTextureCount) return nullptr;
  const bool main = m->layerStates && k < m->layerTableCount && m->layerStates[k] == 1;
  return main ? m->mainTexture : m->fixedTextures[k];
}

TextureBox* PartLayerTexture(const FaceRigModel* m, int n) {
  if (n < 0 || n >= kFacePartLayerCount) return nullptr;
  // Part layers share the state table with the fixed layers, starting at this base.
  const int id = kFaceLayerIdPartBase + n;
  const bool main = m->layerStates && id < m->layerTableCount && m->layerStates[id] == 1;
  return main ? m->mainTexture : m->partLayerTextures[n];
}

void SetSwitchBit(FaceRigModel* m, int bit, int on) {
  const std::uint32_t mask = 1u << (static_cast<unsigned>(bit) & 31u);
  // Looks at the lowest bit alone, so 1 and 3 switch on while 0 and 2 switch off.
  if (on & 1)
    m->switchMask |= mask;
  else
    m->switchMask &= ~mask;
}

std::uint32_t TestSwitchBit(const FaceRigModel* m, int bit) {
  // Returns the bit in place, not 0 or 1: bit 9 gives 512 when set.
  return m->switchMask & (1u << (static_cast<unsigned>(bit) & 31u));
}

void SetFaceAlphaReference(FaceRigModel* m, float reference) { m->faceAlphaRef = reference; }
// Takes effect at the next draw. Mode 1 turns on the stencil changes, mode 0 the extra region
// draws, and any other value neither.
void SetMaskMode(FaceRigModel* m, std::int32_t mode) { m->maskMode = mode; }
float PlaneValue(float a, float b, float c, const float p[4]) { return a * p[0] + b * p[1] + c * p[2] + p[3]; }
int MaxInt(int a, int b) { return a > b ? a : b; }

std::uint8_t FaceByteTableAt(const FaceRigModel* m, int c, int r) {
  const GreyMap* map = m ? m->baseMaps[0] : nullptr;
  const int w = m ? m->greyMapWidth : 0;
  if (!map || !map->bytes || w <= 0) return 0;
  // The table is square by contract; a map smaller than the recorded width is
  // still read only inside its own bytes.
  const int cols = std::min(w, map->width), rows = std::min(w, map->height);
  if (cols <= 0 || rows <= 0) return 0;
  c = std::clamp(c, 0, cols - 1);
  r = std::clamp(r, 0, rows - 1);
  // Rows are stepped by the map's real width, not by the clamped column count, which may be
  // smaller.
  return map->bytes[static_cast<std::size_t>(r) * static_cast<std::size_t>(map->width) + static_cast<std::size_t>(c)];
}

// Averages points 0 and 3 for x and points 1, 2, 4 and 5 for y. The count is not tested, so the
// contour must hold at least six points.
FacePoint BulgeCentre(const FacePointList& e) {
  const FacePoint* p = e.points;
  return {(p[0].x + p[3].x) * 0.5f, (p[1].y + p[2].y + p[4].y + p[5].y) * 0.25f};
}

// The displacement is 30 percent of the gaze and both radii are 26 times the size, so a gaze of
// 0.5 moves by 0.15 and a size of 0.01 gives a radius of 0.26.
void MakeBulge(GazeBulge* out, const FacePointList& contour, float gx, float gy, float size) {
  const FacePoint c = BulgeCentre(contour);
  *out = GazeBulge{c.x, c.y, 0.3f * gx, 0.3f * gy, 26.0f * size, 26.0f * size, 0};
}

int DrawOverlayChain(FaceRigModel* model, FaceOverlay* first) {
  // The link is read after the overlay is drawn, so an overlay must stay alive through its own
  // draw. An empty chain draws nothing.
  for (FaceOverlay* o = first; o; o = o->next) DrawOverlay(model, o);
  return 1;
}

// ---- draw-slot queries ----

HostMesh* FaceRigGetMesh(const FaceRigModel* m, int slot) { return m ? SlotMesh(m, slot) : nullptr; }
// Points into the model's own array, so the next pass that records this slot changes the contents.
const float* FaceRigGetSlotMatrix(const FaceRigModel* m, int slot) {
  return ValidSlot(m, slot) ? m->slotMatrices[slot] : nullptr;
}
float FaceRigGetSlotAlphaRef(const FaceRigModel* m, int slot) {
  float v = 0.0f;
  if (ValidSlot(m, slot)) std::memcpy(&v, &m->slotValues[slot][0], 4);
  return v;
}
// An invalid slot gives 0, which is also a real blend kind, so the result alone does not show
// whether the slot exists.
int FaceRigGetSlotBlendKind(const FaceRigModel* m, int slot) { return ValidSlot(m, slot) ? m->slotValues[slot][1] : 0; }
int FaceRigGetSlotStencilMode(const FaceRigModel* m, int slot) {
  return ValidSlot(m, slot) ? m->slotValues[slot][2] : 0;
}
int FaceRigGetSlotTag(const FaceRigModel* m, int slot) { return ValidSlot(m, slot) ? m->slotValues[slot][3] : 0; }
int FaceRigGetSlotDrawn(const FaceRigModel* m, int slot) { return ValidSlot(m, slot) ? m->slotDrawn[slot] : 0; }
// Each output pointer may be null. The return value is the region kind, where -1 is the normal
// region and 0 can also mean an invalid slot.
int FaceRigGetSlotRegion(const FaceRigModel* m, int slot, int* x, int* y, int* w, int* h) {
  const bool ok = ValidSlot(m, slot);
  const std::int32_t* v = ok ? m->slotValues[slot] : nullptr;
  if (x) *x = ok ? v[5] : 0;
  if (y) *y = ok ? v[6] : 0;
  if (w) *w = ok ? v[7] : 0;
  if (h) *h = ok ? v[8] : 0;
  return ok ? v[4] : 0;
}
