/*
 * Simulates and draws point elements on the GPU, with each element owning one texel in square maps
 * that hold its state. Creating a pass fills its vertex buffer and lookup textures on the CPU and
 * links the pass into a ring; each run then checks that ring before touching the pass. The first
 * run renders the start state into set 0 and copies it to set 2. Later updates read set 0 or 1 and
 * write the other, and the draw fetches the newest set in the vertex program. Programs, noise and
 * the random generator are shared by the passes and must exist before any pass is built.
 */
#include "effect/fx_gpu_pass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "base/log.h"
#include "effect/fx_draw.h"
#include "effect/fx_render.h"
#include "effect/fx_runtime.h"
#include "effect/fx_runtime_core.h"
#include "effect/fx_shader_pack.h"
#include "effect/fx_tree.h"
#include "effect/machinery/fx_curve.h"
#include "effect/machinery/fx_fields.h"
#include "effect/machinery/fx_random.h"
#include "effect/machinery/fx_record.h"
#include "effect/machinery/fx_shapes.h"
#include "platform/gfx/device.h"

namespace {

constexpr const char* kTag = "effect";
constexpr std::uint32_t kNoiseSide = 128;
// The curve is sampled at i / 256, so texel 128 holds the value at 0.5 and the last texel the
// value at 255/256, not at 1.
constexpr std::uint32_t kCurveTexels = 256;
// Nine floats per element: map coordinate (2), colour (3), size (1) and target point (3). The
// vertex declaration in SetupShared and the array in FillVertices must keep this layout.
constexpr std::uint32_t kVertexStride = 36;
// Any fixed value: the noise only has to stay the same while the process runs.
constexpr std::uint32_t kNoiseSeed = 0x5EED2D15u;

using gfx::RenderState;

// Device objects used by the passes, made on the first creation and made again when the device
// changes. The device pointer is kept only for comparison and calls; no reference to it is
// released here.
struct SharedState {
  gfx::Device* device = nullptr;
  gfx::VertexDeclaration* declaration = nullptr;
  gfx::Shader* vertex[2] = {};  // the texel program, the draw program
  gfx::Shader* pixel[3] = {};   // initialise, update, draw
  gfx::Texture* noise = nullptr;
  gfx::Texture* white = nullptr;
  FxRandom random{};
  float max_point_size = 64.0f;
  // Set last in SetupShared, once everything above exists. FxRunGpuElementPass does nothing while
  // it is 0.
  std::uint8_t ready = 0;
};
SharedState g_shared;
// Ring of finished passes; a head that points to itself is empty. Links are cast straight to
// FxGpuElementPass, so the link must stay at the start of that type.
FxRingLink g_passes = {&g_passes, &g_passes};

// Clears the pointer after the release, so a second call on the same slot does nothing and
// half-built objects can be torn down with the same code.
template <class T>
void ReleaseObject(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// Leaves the generator and the point size limit as they are, since SetupShared sets both again
// before they are used.
void ReleaseShared() {
  SharedState& s = g_shared;
  ReleaseObject(s.declaration);
  for (auto*& v : s.vertex) ReleaseObject(v);
  for (auto*& p : s.pixel) ReleaseObject(p);
  ReleaseObject(s.noise);
  ReleaseObject(s.white);
  s.device = nullptr;
  s.ready = 0;
}

// A managed texture of one level filled by `fill` (given the locked rows and
// their pitch); null when the creation or the lock fails, nothing written then.
template <class Fill>
gfx::Texture* MakeFilledTexture(gfx::Device* d, std::uint32_t w, std::uint32_t h, gfx::Format format, Fill fill) {
  gfx::Texture* t = nullptr;
  if (gfx::Failed(d->CreateTexture(w, h, 1, 0, format, gfx::Pool::Managed, &t)) || !t) return nullptr;
  gfx::LockedRect rect{};
  if (gfx::Failed(t->LockRect(0, &rect, 0)) || !rect.bits) {
    t->Release();
    return nullptr;
  }
  // Rows in the locked memory lie `pitch` bytes apart, which may be more than the texels need.
  // Fills of several rows must step by it; fills of a single row can ignore it.
  fill(static_cast<std::uint8_t*>(rect.bits), rect.pitch);
  t->UnlockRect(0);
  return t;
}

// Returns at once when the objects already belong to this device and drops them first when they
// belong to another. On failure nothing stays half made, so the next creation starts over.
bool SetupShared(gfx::Device* d) {
  SharedState& s = g_shared;
  if (s.ready && s.device == d) return true;
  if (s.ready) ReleaseShared();
  // DrawPass binds four vertex textures: two state maps, the alpha curve and the UV pattern. A
  // device without them is refused before anything is created.
  gfx::DeviceCaps caps{};
  if (gfx::Failed(d->GetDeviceCaps(&caps)) || caps.simultaneous_render_targets < 4 || caps.simultaneous_textures < 4 ||
      caps.vertex_texture_samplers < 4) {
    LOG_ERROR(kTag, "GPU element passes need four render targets and four pixel and vertex textures");
    return false;
  }
  s.max_point_size = caps.max_point_size;
  s.device = d;
  // Seeded before the noise is filled, so the noise repeats in every process. Vertex filling,
  // shape maps and pass constants then go on drawing from the same sequence, so their values
  // depend on the order in which passes are created and run.
  s.random.Seed(kNoiseSeed);
  s.noise = MakeFilledTexture(d, kNoiseSide, kNoiseSide, gfx::Format::R32F, [](std::uint8_t* rows, std::int32_t pitch) {
    for (std::uint32_t y = 0; y < kNoiseSide; ++y)
      for (std::uint32_t x = 0; x < kNoiseSide; ++x) {
        // Maps a draw of 0 to -1 and a draw of 0.5 to 0, giving noise centred on zero.
        const float v = 2.0f * g_shared.random.Float() - 1.0f;
        std::memcpy(rows + static_cast<std::size_t>(y) * pitch + 4 * x, &v, 4);
      }
  });
  // Stands in for a colour texture or a normals map that a pass does not have, so the sampler is
  // not left empty.
  s.white = MakeFilledTexture(d, 1, 1, gfx::Format::A8R8G8B8, [](std::uint8_t* rows, std::int32_t) {
    const std::uint32_t white = 0xFFFFFFFFu;
    std::memcpy(rows, &white, 4);
  });
  // The offsets 0, 8, 20 and 24 follow the float groups that FillVertices writes, and the last
  // group ends at byte 36, the stride.
  const gfx::VertexElement elements[] = {
      {0, 0, gfx::DeclType::Float2, 0, gfx::DeclUsage::TexCoord, 0},
      {0, 8, gfx::DeclType::Float3, 0, gfx::DeclUsage::TexCoord, 1},
      {0, 20, gfx::DeclType::Float1, 0, gfx::DeclUsage::TexCoord, 2},
      {0, 24, gfx::DeclType::Float3, 0, gfx::DeclUsage::TexCoord, 3},
      gfx::kDeclEnd,
  };
  // The result is judged by the pointer, which is tested together with the textures below.
  d->CreateVertexDeclaration(elements, &s.declaration);
  const FxShaderPackHolder* pack = FxGetShaderPackHolder();
  bool programs = true;
  // Program indices below kFxGpuPassInitPixel are vertex programs and the rest pixel programs,
  // stored in pack order. A missing text or failed creation only clears the flag; the loop goes
  // on, and ReleaseShared below drops whatever was made.
  for (int k = 0; k < kFxGpuPassPrograms; ++k) {
    std::uint32_t bytes = 0;
    const char* text = FxGpuPassProgramText(pack, k, &bytes);
    gfx::Shader** slot = k < kFxGpuPassInitPixel ? &s.vertex[k] : &s.pixel[k - kFxGpuPassInitPixel];
    const gfx::Result r = !text                     ? gfx::kErrNotAvailable
                          : k < kFxGpuPassInitPixel ? d->CreateVertexShader(text, bytes, slot)
                                                    : d->CreatePixelShader(text, bytes, slot);
    if (gfx::Failed(r)) programs = false;
  }
  if (!s.noise || !s.white || !s.declaration || !programs) {
    LOG_ERROR(kTag, "GPU element passes: the shared programs or textures could not be made");
    ReleaseShared();
    return false;
  }
  s.ready = 1;
  return true;
}

// Picks one point of a shape and its normal; the shape's five parameters are consecutive floats at
// `params`. Shapes are 1 box, 2 sphere sector, 3 cylinder and 4 model. Any other code gives the
// origin with normal (1, 1, 1). `pick` and `running` matter only for models.
FxVec3 ShapePoint(std::uint32_t shape, const std::uint8_t* record, std::uint32_t params, std::uint32_t size_at,
                  const void* model, std::uint32_t pick, std::uint32_t running, FxRandom* random, FxVec3* normal) {
  const float a = FxRecF32(record, params), b = FxRecF32(record, params + 4), c = FxRecF32(record, params + 8),
              dd = FxRecF32(record, params + 12), e = FxRecF32(record, params + 16);
  const FxVec3 size = FxRecVec3(record, size_at);
  FxVec3 p{0, 0, 0};
  *normal = {1, 1, 1};
  switch (shape) {
    case 1: {
      p = FxShapeBox(a, size, random);
      // The largest absolute coordinate decides which face the normal points out of, with ties
      // going to x, then y. The point (-3, 1, 2) gets (-1, 0, 0).
      const float ax = std::fabs(p.x), ay = std::fabs(p.y), az = std::fabs(p.z);
      if (ax >= ay && ax >= az)
        *normal = {p.x < 0 ? -1.0f : 1.0f, 0, 0};
      else if (ay >= az)
        *normal = {0, p.y < 0 ? -1.0f : 1.0f, 0};
      else
        *normal = {0, 0, p.z < 0 ? -1.0f : 1.0f};
      break;
    }
    case 2:
      p = FxShapeSphereSector(a, size, b, c, dd, e, random);
      *normal = FxNormalise(p);
      break;
    case 3:
      // The normal leaves out y, so it points straight away from the y axis at any height.
      p = FxShapeCylinder(a, size, b, c, random);
      *normal = FxNormalise(FxVec3{p.x, 0, p.z});
      break;
    case 4: {
      // The shape size scales the model.
      FxVec3 n{1, 1, 1};
      // Pick 1 takes a random vertex, pick 2 the vertex for the running number, and any other
      // value a random surface point. When sampling fails the normal stays (1, 1, 1).
      const bool ok = pick == 1   ? FxShapeModelVertex(&p, &n, model, size, random)
                      : pick == 2 ? FxShapeModelVertexOrdered(&p, &n, model, size, running)
                                  : FxShapeModelSurface(&p, &n, model, size, random);
      if (ok) *normal = n;
      break;
    }
    default: break;
  }
  return p;
}

// Releases whatever exists, so it also serves a pass whose setup stopped halfway. Surfaces and
// maps hold separate references, and both must go.
void ReleasePassObjects(FxGpuElementPass* p) {
  for (FxGpuTargetSet& set : p->sets)
    for (int m = 0; m < 2; ++m) {
      ReleaseObject(set.surface[m]);
      ReleaseObject(set.map[m]);
    }
  ReleaseObject(p->vertices);
  ReleaseObject(p->alpha_curve);
  ReleaseObject(p->uv_pattern);
  ReleaseObject(p->shape_map);
  ReleaseObject(p->shape_normals);
}

// Writes the per-element values that do not change during the simulation. On failure the buffer
// stays in the pass and is released by DestroyPass.
bool FillVertices(FxGpuElementPass* p, const FxGpuPassRequest* r) {
  const std::uint8_t* rec = r->record;
  gfx::Device* d = p->device;
  if (gfx::Failed(d->CreateVertexBuffer(kVertexStride * p->count, gfx::kUsageDynamic | gfx::kUsageWriteOnly,
                                        gfx::Pool::Default, &p->vertices)) ||
      !p->vertices)
    return false;
  void* bytes = nullptr;
  if (gfx::Failed(p->vertices->Lock(0, 0, &bytes, gfx::kLockDiscard)) || !bytes) return false;
  auto* out = static_cast<std::uint8_t*>(bytes);
  std::memset(out, 0, kVertexStride * p->count);
  FxRandom& random = g_shared.random;
  const FxVec3 base = FxRecVec3(rec, kFxGpuColourBase), range = FxRecVec3(rec, kFxGpuColourRange);
  const std::uint32_t target = FxRecU32(rec, kFxGpuTargetShape);
  const bool has_target = target >= 1 && target <= 4;
  for (std::uint32_t i = 0; i < p->count; ++i) {
    // Elements fill the maps row by row, and the coordinate is the texel's centre. With side 4,
    // element 6 is in row 1, column 2 and gets (0.625, 0.375).
    const std::uint32_t row = i / p->side, column = i % p->side;
    float v[9] = {(column + 0.5f) / p->side, (row + 0.5f) / p->side};
    // A single factor moves the three channels together, so colours lie on the line from base -
    // range to base + range. Separate factors spread them over the whole box between those
    // corners.
    if (rec[kFxGpuOneColourFactor]) {
      const float f = 2.0f * random.Float() - 1.0f;
      v[2] = base.x + range.x * f;
      v[3] = base.y + range.y * f;
      v[4] = base.z + range.z * f;
    } else {
      v[2] = base.x + range.x * (2.0f * random.Float() - 1.0f);
      v[3] = base.y + range.y * (2.0f * random.Float() - 1.0f);
      v[4] = base.z + range.z * (2.0f * random.Float() - 1.0f);
    }
    v[5] = FxRecF32(rec, kFxGpuSizeBase) + FxRecF32(rec, kFxGpuSizeRange) * (2.0f * random.Float() - 1.0f);
    // Without a target the last three floats stay zero. DrawPass makes the same 1 to 4 test for
    // the flag it sends, so the two must change together.
    if (has_target) {
      FxVec3 normal;
      // The target's model is sampled on its surface.
      const FxVec3 t = ShapePoint(target, rec, kFxGpuTargetParams, kFxGpuTargetSize, r->target_model, 0, i, &random,
                                  &normal);
      v[6] = t.x;
      v[7] = t.y;
      v[8] = t.z;
    }
    std::memcpy(out + kVertexStride * i, v, sizeof v);
  }
  p->vertices->Unlock();
  return true;
}

// Three sets of two half-float maps: sets 0 and 1 alternate as source and destination, and set 2
// keeps the start state for restarts. If a creation fails, the maps made so far are left for
// DestroyPass.
bool MakeTargets(FxGpuElementPass* p) {
  for (FxGpuTargetSet& set : p->sets)
    for (int m = 0; m < 2; ++m) {
      if (gfx::Failed(p->device->CreateTexture(p->side, p->side, 1, gfx::kUsageRenderTarget, gfx::Format::A16B16G16R16F,
                                               gfx::Pool::Default, &set.map[m])) ||
          !set.map[m] || gfx::Failed(set.map[m]->GetSurfaceLevel(0, &set.surface[m])))
        return false;
    }
  return true;
}

// A constant alpha is written into all 256 texels, so the draw binds the same kind of texture
// whether or not the record has a curve.
bool MakeAlphaCurve(FxGpuElementPass* p, const FxGpuPassRequest* r) {
  const std::uint8_t* rec = r->record;
  const bool curve = FxRecU32(rec, kFxGpuAlphaFromCurve) == 1;
  const FxCurveView view = curve ? FxCurveAt(r->blob, rec, kFxGpuAlphaCurve) : FxCurveView{};
  const float constant = FxRecF32(rec, kFxGpuAlpha);
  p->alpha_curve = MakeFilledTexture(p->device, kCurveTexels, 1, gfx::Format::R32F, [&](std::uint8_t* row, int) {
    for (std::uint32_t i = 0; i < kCurveTexels; ++i) {
      const float v = curve ? FxCurveEval(view, static_cast<float>(i) / kCurveTexels) : constant;
      std::memcpy(row + 4 * i, &v, 4);
    }
  });
  return p->alpha_curve != nullptr;
}

// Columns and rows for each grid code; code 3 is 2 x 2 and gives four frames.
constexpr std::uint32_t kGrids[6][2] = {{1, 1}, {2, 1}, {4, 1}, {2, 2}, {4, 4}, {8, 8}};

// The frames of a record's UV pattern texture and how long each one shows:
// the pattern's frame count and its duration, or the grid's cells and the
// cell duration; one whole-texture frame for an empty pattern or no grid.
struct UvFrames {
  std::uint32_t count;
  std::uint64_t duration;
  bool pattern;  // the texels come from the pattern entries
};
// Used by both CheckUvFrames and MakeUvPattern, so the check and the build judge a record by the
// same frame count and duration. The product is taken in 64 bits so that two large words cannot
// wrap to a small or zero duration.
UvFrames UvFramesOf(const std::uint8_t* rec) {
  const std::uint64_t cell_duration = std::uint64_t(FxRecU32(rec, kFxGpuUvFramesPerCell)) *
                                      FxRecU32(rec, kFxGpuUvDuration);
  if (FxRecU32(rec, kFxGpuUvFromPattern) == 1) {
    std::int16_t entries;
    std::memcpy(&entries, rec + kFxGpuPatternCount, 2);
    // The entry count is signed; zero or a negative count means an empty pattern.
    if (entries > 0) return {FxRecU32(rec, kFxGpuPatternFrames), FxRecU32(rec, kFxGpuUvDuration), true};
    return {1, cell_duration, false};
  }
  // Grid codes above 5 count as a single cell, and MakeUvPattern falls back to grid 0 in the same
  // way, so the frame count and the texels agree.
  const std::uint32_t grid = FxRecU32(rec, kFxGpuUvGrid);
  return {grid <= 5 ? kGrids[grid][0] * kGrids[grid][1] : 1, cell_duration, false};
}

// Builds one texel per frame holding the UV offset and the UV size of that frame.
bool MakeUvPattern(FxGpuElementPass* p, const FxGpuPassRequest* r) {
  const std::uint8_t* rec = r->record;
  const UvFrames uv = UvFramesOf(rec);
  // The draw program divides the age by the duration; with a single frame
  // any duration shows it, and the open check refuses several frames that
  // would all show at once.
  if (uv.count > 1 && uv.duration == 0) return false;
  std::vector<float> texels;
  if (uv.pattern) {
    // The open check admitted the pattern; a record that reaches here
    // without it draws nothing rather than read past its entries.
    texels.resize(std::size_t{4} * std::min(std::max(uv.count, 1u), kFxGpuMaxPatternFrames));
    // The buffer was sized with the frame count capped. FxGpuPatternTexels refuses a count above
    // that cap before it writes, so it cannot run past the end.
    if (uv.count == 0 || !FxGpuPatternTexels(r->blob, r->blob_size, rec, texels.data())) return false;
  } else if (FxRecU32(rec, kFxGpuUvFromPattern) == 1) {
    texels = {0, 0, 1, 1};
  } else {
    const std::uint32_t grid = FxRecU32(rec, kFxGpuUvGrid);
    const std::uint32_t columns = kGrids[grid <= 5 ? grid : 0][0], rows = kGrids[grid <= 5 ? grid : 0][1];
    // Cells go left to right, then down. In the 2 x 2 grid, frame 1 is (0.5, 0, 0.5, 0.5).
    for (std::uint32_t y = 0; y < rows; ++y)
      for (std::uint32_t x = 0; x < columns; ++x)
        texels.insert(texels.end(),
                      {static_cast<float>(x) / columns, static_cast<float>(y) / rows, 1.0f / columns, 1.0f / rows});
  }
  p->uv_frames = static_cast<std::uint32_t>(texels.size() / 4);
  // Zero can only come with a single frame here; 1 takes its place because the draw program
  // divides by this value.
  p->uv_duration = uv.duration == 0 ? 1.0f : static_cast<float>(uv.duration);
  p->uv_pattern = MakeFilledTexture(
      p->device, p->uv_frames, 1, gfx::Format::A32B32G32R32F,
      [&](std::uint8_t* row, int) { std::memcpy(row, texels.data(), texels.size() * 4); });
  return p->uv_pattern != nullptr;
}

// Samples an emission point and normal for every texel of the maps, including those past the
// element count. Only InitialisePass reads these maps, and it releases them after use.
bool MakeShapeMaps(FxGpuElementPass* p, const FxGpuPassRequest* r) {
  const std::uint8_t* rec = r->record;
  const std::uint32_t shape = FxRecU32(rec, kFxGpuShape);
  const bool from_normal = rec[kFxGpuVelocityFromNormal] != 0;
  const std::size_t texels = static_cast<std::size_t>(p->side) * p->side;
  std::vector<float> points(4 * texels), normals(4 * texels);
  for (std::size_t i = 0; i < texels; ++i) {
    FxVec3 normal{1, 1, 1};
    const FxVec3 point = ShapePoint(shape, rec, kFxGpuShapeParams, kFxGpuShapeSize, r->emission_model,
                                    FxRecU32(rec, kFxGpuModelPick), static_cast<std::uint32_t>(i), &g_shared.random,
                                    &normal);
    // The normal is still computed above, but the map then holds (1, 1, 1) throughout unless
    // velocity is to follow the normal.
    if (!from_normal) normal = {1, 1, 1};
    const float pt[4] = {point.x, point.y, point.z, 0}, nm[4] = {normal.x, normal.y, normal.z, 0};
    std::memcpy(&points[4 * i], pt, sizeof pt);
    std::memcpy(&normals[4 * i], nm, sizeof nm);
  }
  // The returned fill keeps a reference to the vector. MakeFilledTexture calls it before
  // returning, so `points` and `normals` must only outlive that call. A row is 16 bytes per texel,
  // four floats.
  const auto rows_of = [&](const std::vector<float>& v) {
    return [&v, side = p->side](std::uint8_t* rows, std::int32_t pitch) {
      for (std::uint32_t y = 0; y < side; ++y)
        std::memcpy(rows + static_cast<std::size_t>(y) * pitch, &v[4u * side * y], 16u * side);
    };
  };
  p->shape_map = MakeFilledTexture(p->device, p->side, p->side, gfx::Format::A32B32G32R32F, rows_of(points));
  p->shape_normals = MakeFilledTexture(p->device, p->side, p->side, gfx::Format::A32B32G32R32F, rows_of(normals));
  return p->shape_map && p->shape_normals;
}

// Sets the count and side first, because each later step sizes its buffers from them. On false the
// pass may be partly built, and the caller must destroy it.
bool SetupPass(FxGpuElementPass* p, const FxGpuPassRequest* r) {
  p->count = FxRecU32(r->record, kFxGpuCount);
  // Four million elements make 2048 x 2048 maps, the largest the device keeps.
  if (p->count == 0 || p->count > 2048u * 2048u) return false;
  // The smallest square that holds the count: 5 elements give side 3 and 9 texels. The loop below
  // corrects a root that rounding left too small.
  p->side = static_cast<std::uint32_t>(std::ceil(std::sqrt(static_cast<double>(p->count))));
  while (static_cast<std::uint64_t>(p->side) * p->side < p->count) ++p->side;
  // Stops at the first step that fails. The steps with random values share one generator, so
  // reordering them changes the look of the elements.
  return FillVertices(p, r) && MakeTargets(p) && MakeAlphaCurve(p, r) && MakeUvPattern(p, r) && MakeShapeMaps(p, r);
}

// Plain unsigned values take this overload, and enum values go through the template below.
void SetState(gfx::Device* d, RenderState s, std::uint32_t v) { d->SetRenderState(s, v); }
template <class E>
void SetState(gfx::Device* d, RenderState s, E v) {
  d->SetRenderState(s, static_cast<std::uint32_t>(v));
}
// Render states are 32-bit integers, so float states must be sent as the float's bit pattern, not
// as a converted number.
std::uint32_t Bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// State maps need point filtering, because neighbouring texels belong to different elements and
// blending them would mix their states. Only the colour texture may ask for linear.
void Sampler(gfx::Device* d, std::uint32_t sampler, gfx::Texture* t, gfx::TextureAddress address, bool linear) {
  d->SetTexture(sampler, t);
  d->SetSamplerState(sampler, gfx::SamplerState::AddressU, static_cast<std::uint32_t>(address));
  d->SetSamplerState(sampler, gfx::SamplerState::AddressV, static_cast<std::uint32_t>(address));
  const auto f = static_cast<std::uint32_t>(linear ? gfx::TextureFilter::Linear : gfx::TextureFilter::Point);
  d->SetSamplerState(sampler, gfx::SamplerState::MinFilter, f);
  d->SetSamplerState(sampler, gfx::SamplerState::MagFilter, f);
  d->SetSamplerState(sampler, gfx::SamplerState::MipFilter,
                     static_cast<std::uint32_t>(linear ? gfx::TextureFilter::Linear : gfx::TextureFilter::None));
}

// Targets 0-3 and the depth surface around a pass into the maps.
struct SavedTargets {
  gfx::Surface* colour[gfx::kRenderTargetCount] = {};
  gfx::Surface* depth = nullptr;
  // Each getter hands out a reference that Restore gives back, so every Save needs exactly one
  // Restore. A slot that cannot be read is kept as null.
  void Save(gfx::Device* d) {
    for (std::uint32_t i = 0; i < gfx::kRenderTargetCount; ++i)
      if (gfx::Failed(d->GetRenderTarget(i, &colour[i]))) colour[i] = nullptr;
    if (gfx::Failed(d->GetDepthStencilSurface(&depth))) depth = nullptr;
  }
  void Restore(gfx::Device* d) {
    // Runs from the highest target down to 0. Direct3D 9 does not accept a null target 0, so that
    // slot is skipped when nothing was saved for it.
    for (std::uint32_t i = gfx::kRenderTargetCount; i-- > 0;) {
      if (i == 0 && !colour[0]) continue;
      d->SetRenderTarget(i, colour[i]);
      ReleaseObject(colour[i]);
    }
    d->SetDepthStencilSurface(depth);
    ReleaseObject(depth);
  }
};

// Targets 2 and 3 and the depth surface are cleared, as left-over surfaces of another size may not
// fit the maps; in Direct3D 9 a depth surface must be at least as large as its target.
void BindTargets(gfx::Device* d, const FxGpuTargetSet& set) {
  d->SetRenderTarget(0, set.surface[0]);
  d->SetRenderTarget(1, set.surface[1]);
  d->SetRenderTarget(2, nullptr);
  d->SetRenderTarget(3, nullptr);
  d->SetDepthStencilSurface(nullptr);
}

// Draws one point per element, and each writes its own texel in both maps. The caller must have
// bound targets, samplers and pixel constants. The vertex stream stays bound until the end of
// FxRunGpuElementPass.
void TexelPass(FxGpuElementPass* p, gfx::Shader* pixel) {
  gfx::Device* d = p->device;
  d->SetStreamSource(0, p->vertices, 0, kVertexStride);
  d->SetVertexDeclaration(g_shared.declaration);
  d->SetVertexShader(g_shared.vertex[0]);
  d->SetPixelShader(pixel);
  // The texel program moves each point onto its texel's centre by half a texel.
  const float half[4] = {1.0f / p->side, 1.0f / p->side, 0, 0};
  // Clip space is 2 wide across `side` texels, so half a texel is 1 / side: 0.25 for side 4.
  d->SetVertexShaderConstantF(0, half, 1);
  d->DrawPrimitive(gfx::PrimitiveType::PointList, 0, p->count);
}

float Float(const std::uint8_t* r, std::uint32_t at) { return FxRecF32(r, at); }
// Converts an integer field to a float for a shader constant; values above 2^24 may be rounded.
float Word(const std::uint8_t* r, std::uint32_t at) { return static_cast<float>(FxRecU32(r, at)); }

// Renders the start state once per pass, on its first run. The copy in set 2 lets a restart skip
// this step and is also read by each update.
void InitialisePass(FxGpuElementPass* p, const std::uint8_t* rec) {
  gfx::Device* d = p->device;
  d->SetViewport(gfx::Viewport{0, 0, p->side, p->side, 0.0f, 1.0f});
  SavedTargets saved;
  saved.Save(d);
  BindTargets(d, p->sets[0]);
  Sampler(d, 0, g_shared.noise, gfx::TextureAddress::Wrap, false);
  Sampler(d, 1, p->shape_map, gfx::TextureAddress::Clamp, false);
  Sampler(d, 2, p->shape_normals ? p->shape_normals : g_shared.white, gfx::TextureAddress::Clamp, false);
  float c[7][4] = {};
  // c0 to c3 take four vectors stored back to back, 12 bytes apart, so the record offsets must
  // stay consecutive.
  for (int k = 0; k < 4; ++k) {
    const FxVec3 v = FxRecVec3(rec, kFxGpuPosition + 12u * k);
    c[k][0] = v.x;
    c[k][1] = v.y;
    c[k][2] = v.z;
  }
  // The scaling keeps these constants above zero: a draw of 0 still gives 0.001.
  c[4][0] = 0.999f * g_shared.random.Float() + 0.001f;
  c[4][1] = 0.999f * g_shared.random.Float() + 0.001f;
  const float c5[4] = {Word(rec, kFxGpuDelayBase), Word(rec, kFxGpuDelayRange), Word(rec, kFxGpuSpread),
                       static_cast<float>(p->side)};
  const float c6[4] = {Word(rec, kFxGpuLifeBase), Word(rec, kFxGpuLifeRange), static_cast<float>(p->count), 0};
  std::memcpy(c[5], c5, sizeof c5);
  std::memcpy(c[6], c6, sizeof c6);
  d->SetPixelShaderConstantF(0, &c[0][0], 7);
  TexelPass(p, g_shared.pixel[0]);
  // Must follow the texel pass and precede the first UpdatePass, which samples set 2.
  for (int m = 0; m < 2; ++m)
    d->StretchRect(p->sets[0].surface[m], nullptr, p->sets[2].surface[m], nullptr, gfx::TextureFilter::Point);
  // Unbound before the release, since a bound texture is kept alive by the device.
  d->SetTexture(1, nullptr);
  d->SetTexture(2, nullptr);
  ReleaseObject(p->shape_map);
  ReleaseObject(p->shape_normals);
  saved.Restore(d);
  p->read_set = 0;
  p->initialised = 1;
}

// Advances the state by `dt`. A map cannot be sampled while it is a render target, so the step
// reads one set and writes the other, then swaps them.
void UpdatePass(FxGpuElementPass* p, const FxType5Block* b, float dt) {
  gfx::Device* d = p->device;
  const std::uint8_t* rec = b->record;
  d->SetViewport(gfx::Viewport{0, 0, p->side, p->side, 0.0f, 1.0f});
  SavedTargets saved;
  saved.Save(d);
  // Toggles between 0 and 1, so set 2 is never a destination here.
  const std::uint32_t write = p->read_set ^ 1u;
  BindTargets(d, p->sets[write]);
  Sampler(d, 0, g_shared.noise, gfx::TextureAddress::Wrap, false);
  Sampler(d, 1, p->sets[p->read_set].map[0], gfx::TextureAddress::Clamp, false);
  Sampler(d, 2, p->sets[p->read_set].map[1], gfx::TextureAddress::Clamp, false);
  Sampler(d, 3, p->sets[2].map[0], gfx::TextureAddress::Clamp, false);
  Sampler(d, 4, p->sets[2].map[1], gfx::TextureAddress::Clamp, false);
  // c0 to c3 each hold a column of the row-vector matrix, so the translation in world[12] to
  // world[14] ends up in the w parts of c0 to c2.
  float c[7][4] = {};
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) c[r][k] = b->world[k * 4 + r];  // transposed
  c[4][0] = dt;
  // Flags go to the program as 1 or -1 rather than 1 or 0; the program depends on that form.
  c[4][1] = rec[kFxGpuLoop] ? 1.0f : -1.0f;
  // Space 2 is flagged to the update program. Space 1 is handled in DrawPass, which multiplies by
  // the world matrix instead.
  c[4][2] = FxRecU32(rec, kFxGpuSpace) == 2 ? 1.0f : -1.0f;
  // Drawn anew for each update: a draw of 0 gives 0.5 and a draw of 0.5 gives 2.
  c[4][3] = 3.0f * g_shared.random.Float() + 0.5f;
  const FxVec3 gravity = FxRecVec3(rec, kFxGpuGravity);
  c[5][0] = gravity.x;
  c[5][1] = gravity.y;
  c[5][2] = gravity.z;
  c[5][3] = Float(rec, kFxGpuGravity + 12);
  c[6][0] = Float(rec, kFxGpuDrag);
  c[6][1] = Float(rec, kFxGpuTurbulencePeriod);
  c[6][2] = Float(rec, kFxGpuTurbulenceStart);
  c[6][3] = Float(rec, kFxGpuTurbulenceStrength);
  d->SetPixelShaderConstantF(0, &c[0][0], 7);
  TexelPass(p, g_shared.pixel[1]);
  // The maps just read become targets in a later update, so they must not stay bound as textures.
  for (std::uint32_t s = 1; s <= 4; ++s) d->SetTexture(s, nullptr);
  // Swapped only after the pass has been drawn, so DrawPass and the next update read the set just
  // written.
  p->read_set = write;
  saved.Restore(d);
}

// Row-major product a x b. `out` must not overlap either input, because it is written while they
// are still being read.
void Multiply(const float* a, const float* b, float* out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[r * 4 + k] * b[k * 4 + c];
      out[r * 4 + c] = s;
    }
}

// Draws the elements as points from the current read set. The blend, depth, alpha test and cull
// states it sets are not put back here or by the caller.
void DrawPass(FxGpuElementPass* p, const FxType5Block* b, const gfx::Viewport& viewport, const float* view,
              const float* projection) {
  gfx::Device* d = p->device;
  const std::uint8_t* rec = b->record;
  // The map passes work with a side x side viewport, so the one the caller saved is set again.
  d->SetViewport(viewport);
  SetState(d, RenderState::PointScaleEnable, 1u);
  SetState(d, RenderState::PointSizeMin, Bits(0.0f));
  SetState(d, RenderState::PointSizeMax, Bits(g_shared.max_point_size));
  SetState(d, RenderState::PointScaleA, Bits(0.0f));
  SetState(d, RenderState::PointScaleB, Bits(0.0f));
  SetState(d, RenderState::PointScaleC, Bits(1.0f));
  SetState(d, RenderState::CullMode, gfx::Cull::None);
  FxApplyBlendMode(d, FxRecU32(rec, kFxGpuBlend));
  // The record holds a plain function code, while the helper takes 0 as off and function + 1
  // otherwise. The alpha test below uses the same shift, with 0 when the record turns it off.
  FxApplyDepthFunction(d, FxRecU32(rec, kFxGpuDepthFunction) + 1);
  SetState(d, RenderState::ZWriteEnable, rec[kFxGpuDepthWrite] ? 1u : 0u);
  FxApplyAlphaTest(d, rec[kFxGpuAlphaTest] ? FxRecU32(rec, kFxGpuAlphaFunction) + 1 : 0,
                   FxRecF32(rec, kFxGpuAlphaReference));
  d->SetStreamSource(0, p->vertices, 0, kVertexStride);
  d->SetVertexDeclaration(g_shared.declaration);
  d->SetVertexShader(g_shared.vertex[1]);
  d->SetPixelShader(g_shared.pixel[2]);
  const std::uint32_t space = FxRecU32(rec, kFxGpuSpace);
  float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Only space 1 is moved by the block's world matrix at draw time; in other spaces the stored
  // positions go straight to the view transform.
  const float* world = space == 1 ? b->world : identity;
  float wv[16], wvp[16];
  Multiply(world, view, wv);
  Multiply(wv, projection, wvp);
  float c[7][4] = {};
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) c[r][k] = wvp[k * 4 + r];  // columns of the row-vector matrix
  std::memcpy(c[4], b->colour, sizeof c[4]);
  c[5][0] = Float(rec, kFxGpuColourInherit);
  c[5][1] = Float(rec, kFxGpuAlphaInherit);
  c[5][2] = static_cast<float>(p->uv_frames);
  c[5][3] = p->uv_duration;
  c[6][0] = Float(rec, kFxGpuAttractStart);
  c[6][1] = Float(rec, kFxGpuAttractEnd);
  const std::uint32_t target = FxRecU32(rec, kFxGpuTargetShape);
  c[6][2] = target >= 1 && target <= 4 ? 1.0f : -1.0f;
  // Factor from element size to pixels: viewport height times the projection's vertical scale, and
  // the block's scale in any space but 0. Height 720, projection[5] 1.5 and scale 2 give 2160, or
  // 1080 in space 0.
  c[6][3] = static_cast<float>(viewport.height) * projection[5] * (space != 0 ? b->scale : 1.0f);
  d->SetVertexShaderConstantF(0, &c[0][0], 7);
  const FxGpuTargetSet& read = p->sets[p->read_set];
  Sampler(d, gfx::kVertexSampler0, read.map[0], gfx::TextureAddress::Clamp, false);
  Sampler(d, gfx::kVertexSampler0 + 1, read.map[1], gfx::TextureAddress::Clamp, false);
  Sampler(d, gfx::kVertexSampler0 + 2, p->alpha_curve, gfx::TextureAddress::Clamp, false);
  // Wrap addressing brings a coordinate past the last frame round to the first.
  Sampler(d, gfx::kVertexSampler0 + 3, p->uv_pattern, gfx::TextureAddress::Wrap, false);
  // The texture block: its name, then the resource slot of its texture reference.
  gfx::Texture* colour = nullptr;
  // The block is read as an array of pointers whose second entry points to a slot holding the
  // texture reference. A null at any step falls back to the white texture.
  if (const auto* block = static_cast<const void* const*>(b->texture_block); block && block[1]) {
    const auto* holder = static_cast<FxGpuTextureRef* const*>(block[1]);
    if (*holder) colour = (*holder)->texture;
  }
  Sampler(d, 0, colour ? colour : g_shared.white, gfx::TextureAddress::Wrap, FxRecU32(rec, kFxGpuFilter) == 1);
  d->DrawPrimitive(gfx::PrimitiveType::PointList, 0, p->count);
  // Frees the state maps from the vertex samplers, as the next update renders into one of the
  // sets.
  for (std::uint32_t s = 0; s < gfx::kVertexSamplerCount; ++s) d->SetTexture(gfx::kVertexSampler0 + s, nullptr);
}

// Compares addresses without reading through the argument, so a pointer to a pass already
// destroyed can be tested. The search takes time in proportion to the number of live passes.
bool Listed(const FxGpuElementPass* pass) {
  for (const FxRingLink* l = g_passes.next; l != &g_passes; l = l->next)
    if (reinterpret_cast<const FxGpuElementPass*>(l) == pass) return true;
  return false;
}

// Undoes the placement new over FxHeapAlloc by an explicit destructor call and a heap free. A pass
// in the ring must be unlinked first, or the ring would point into freed memory.
void DestroyPass(FxGpuElementPass* p) {
  ReleasePassObjects(p);
  p->~FxGpuElementPass();
  FxHeapFree(p);
}

}  // namespace

// Expands run-length entries, each a repeat count and four floats, into one texel per frame. With
// 5 frames, repeats 2 and 3 fill texels 0-1 and 2-4, while repeats 2 and 2 fail. A null `out` only
// checks; otherwise it needs room for four floats per frame. An empty pattern succeeds with
// nothing written.
bool FxGpuPatternTexels(const std::uint8_t* blob, std::uint32_t blob_size, const std::uint8_t* record, float* out) {
  // The whole record must lie inside the blob before any of its fields are read.
  if (!blob || !record || record < blob || static_cast<std::size_t>(record - blob) + kFxGpuRecordEnd > blob_size)
    return false;
  std::int16_t entries;
  std::memcpy(&entries, record + kFxGpuPatternCount, 2);
  const std::uint32_t frames = FxRecU32(record, kFxGpuPatternFrames);
  if (entries <= 0) return true;
  if (frames > kFxGpuMaxPatternFrames) return false;
  const std::uint32_t at = FxRecU32(record, kFxGpuPatternEntries);
  // Computed in 64 bits, because a large offset plus the entry bytes could wrap in 32 and pass the
  // size test.
  const std::uint64_t end = static_cast<std::uint64_t>(at) + std::uint64_t(entries) * kFxGpuPatternEntryBytes;
  if (at == 0 || end > blob_size) return false;
  std::uint64_t texels = 0;
  for (int e = 0; e < entries; ++e) {
    const std::uint8_t* entry = blob + at + kFxGpuPatternEntryBytes * e;
    const std::uint32_t repeat = FxRecU32(entry, 0);
    // Tested before the copy, so nothing is written past the frame count. Earlier entries may
    // already be in `out` when this fails.
    if (texels + repeat > frames) return false;
    for (std::uint32_t k = 0; out && k < repeat; ++k) std::memcpy(out + 4 * (texels + k), entry + 4, 16);
    texels += repeat;
  }
  // Too few texels fail as well, since the frames left over would have no UV.
  return texels == frames;
}

namespace {

using K = FxFieldKind;
// The pattern's entry count and entry offset have no row here; CheckUvFrames tests them through
// FxGpuPatternTexels.
constexpr FxRecordField kFields[] = {
    {"colour_base", kFxGpuColourBase, K::kVec3},
    {"colour_range", kFxGpuColourRange, K::kVec3},
    {"draw_enable", 136, K::kByte},
    {"loop", kFxGpuLoop, K::kByte},
    {"velocity_from_normal", kFxGpuVelocityFromNormal, K::kByte},
    {"one_colour_factor", kFxGpuOneColourFactor, K::kByte},
    {"alpha_test", kFxGpuAlphaTest, K::kByte},
    {"depth_write", kFxGpuDepthWrite, K::kByte},
    {"delay_base", kFxGpuDelayBase, K::kWord},
    {"delay_range", kFxGpuDelayRange, K::kWord},
    {"life_base", kFxGpuLifeBase, K::kWord},
    {"life_range", kFxGpuLifeRange, K::kWord},
    {"count", kFxGpuCount, K::kWord},
    {"spread", kFxGpuSpread, K::kWord},
    {"uv_duration", kFxGpuUvDuration, K::kWord},
    {"uv_frames_per_cell", kFxGpuUvFramesPerCell, K::kWord},
    {"alpha_inherit", kFxGpuAlphaInherit, K::kFloat},
    {"colour_inherit", kFxGpuColourInherit, K::kFloat},
    {"shape_a", kFxGpuShapeParams, K::kFloat},
    {"shape_b", kFxGpuShapeParams + 4, K::kFloat},
    {"shape_c", kFxGpuShapeParams + 8, K::kFloat},
    {"shape_d", kFxGpuShapeParams + 12, K::kFloat},
    {"shape_e", kFxGpuShapeParams + 16, K::kFloat},
    {"drag", kFxGpuDrag, K::kFloat},
    {"turbulence_start", kFxGpuTurbulenceStart, K::kFloat},
    {"turbulence_strength", kFxGpuTurbulenceStrength, K::kFloat},
    {"turbulence_period", kFxGpuTurbulencePeriod, K::kFloat},
    {"size_base", kFxGpuSizeBase, K::kFloat},
    {"size_range", kFxGpuSizeRange, K::kFloat},
    {"alpha", kFxGpuAlpha, K::kFloat},
    {"alpha_reference", kFxGpuAlphaReference, K::kFloat},
    {"target_a", kFxGpuTargetParams, K::kFloat},
    {"target_b", kFxGpuTargetParams + 4, K::kFloat},
    {"target_c", kFxGpuTargetParams + 8, K::kFloat},
    {"target_d", kFxGpuTargetParams + 12, K::kFloat},
    {"target_e", kFxGpuTargetParams + 16, K::kFloat},
    {"attract_start", kFxGpuAttractStart, K::kFloat},
    {"attract_end", kFxGpuAttractEnd, K::kFloat},
    {"space", kFxGpuSpace, K::kWord},
    {"shape", kFxGpuShape, K::kWord},
    {"model_pick", kFxGpuModelPick, K::kWord},
    {"shape_size", kFxGpuShapeSize, K::kVec3},
    {"position", kFxGpuPosition, K::kVec3},
    {"position_range", kFxGpuPositionRange, K::kVec3},
    {"velocity", kFxGpuVelocity, K::kVec3},
    {"velocity_range", kFxGpuVelocityRange, K::kVec3},
    {"gravity", kFxGpuGravity, K::kVec3},
    {"target_size", kFxGpuTargetSize, K::kVec3},
    {"blend_mode", kFxGpuBlend, K::kWord},
    {"alpha_from_curve", kFxGpuAlphaFromCurve, K::kWord},
    {"alpha_curve", kFxGpuAlphaCurve, K::kCurve},
    {"alpha_function", kFxGpuAlphaFunction, K::kWord},
    {"depth_function", kFxGpuDepthFunction, K::kWord},
    {"filter", kFxGpuFilter, K::kWord},
    {"uv_from_pattern", kFxGpuUvFromPattern, K::kWord},
    {"uv_grid", kFxGpuUvGrid, K::kWord},
    {"pattern_frames", kFxGpuPatternFrames, K::kWord},
    {"target_shape", kFxGpuTargetShape, K::kWord},
};

// A pattern of UV frames must make exactly its frame count of texels, at
// least one, and several frames need a duration to follow one another.
bool CheckUvFrames(const std::uint8_t* blob, std::size_t size, const std::uint8_t* record, FxRecordFault* fault) {
  const UvFrames uv = UvFramesOf(record);
  // The texel reader takes a 32-bit size. Capping a larger blob keeps it near 4 GB, where a plain
  // cast could turn it into a few bytes.
  const auto blob_size = static_cast<std::uint32_t>(std::min<std::size_t>(size, 0xFFFFFFFFu));
  // Passing null makes this a pure check, with the same rules that MakeUvPattern meets later when
  // it fills the texels.
  if (uv.pattern && (uv.count == 0 || !FxGpuPatternTexels(blob, blob_size, record, nullptr))) {
    std::int16_t entries;
    std::memcpy(&entries, record + kFxGpuPatternCount, 2);
    *fault = {"pattern_frames", entries, uv.count};
    return false;
  }
  if (uv.count > 1 && uv.duration == 0) {
    *fault = {"uv_duration", uv.count, 0};
    return false;
  }
  return true;
}

}  // namespace

const FxRecordFields kFxGpuPassFields = {5, kFields, static_cast<int>(sizeof kFields / sizeof kFields[0]), nullptr,
                                         &CheckUvFrames};

// Builds a pass and hands it out in request->resource, which stays null on failure once the
// arguments have been accepted. A pass still held there is not released first; it stays listed
// until FxReleaseAllGpuElementPasses.
bool FxCreateGpuElementPass(FxRenderContext* render, FxGpuPassRequest* request) {
  if (!render || !render->device || !request || !request->record) return false;
  request->resource = nullptr;
  if (!SetupShared(render->device)) return false;
  void* memory = FxHeapAlloc(sizeof(FxGpuElementPass), 4);
  if (!memory) return false;
  // The braces zero the pass, so DestroyPass can tell what was made if setup stops early.
  auto* p = new (memory) FxGpuElementPass{};
  p->device = render->device;
  if (!SetupPass(p, request)) {
    LOG_ERROR(kTag, "GPU element pass of %u elements could not be set up", FxRecU32(request->record, kFxGpuCount));
    DestroyPass(p);
    return false;
  }
  // Linked only when complete, which is why the failure path above destroys the pass without
  // unlinking it.
  FxRingPushBack(&g_passes, &p->link);
  request->resource = p;
  return true;
}

// Clears the request even when the pass is no longer listed, so a request that outlives
// FxReleaseAllGpuElementPasses can still be released without effect.
void FxReleaseGpuElementPass(FxGpuPassRequest* request) {
  if (!request || !request->resource) return;
  auto* p = static_cast<FxGpuElementPass*>(request->resource);
  request->resource = nullptr;
  if (!Listed(p)) return;
  FxRingUnlink(&p->link);
  DestroyPass(p);
}

// Destroys the passes before the shared objects. Blocks that still point to a pass are then
// ignored by the run, and the next creation sets the shared objects up again.
void FxReleaseAllGpuElementPasses() {
  while (!FxRingEmpty(&g_passes)) {
    auto* p = reinterpret_cast<FxGpuElementPass*>(g_passes.next);
    FxRingUnlink(&p->link);
    DestroyPass(p);
  }
  ReleaseShared();
}

// Brings the pass up to date and draws it. Blocks whose pass is not listed are skipped. Three
// render states and the viewport are saved here; the other states it changes stay changed.
void FxRunGpuElementPass(FxType5Block* block, const float* view, const float* projection) {
  if (!block || !block->gpu_pass || !block->record || !view || !projection) return;
  auto* p = static_cast<FxGpuElementPass*>(block->gpu_pass);
  if (!g_shared.ready || !Listed(p)) return;
  gfx::Device* d = p->device;
  const std::uint32_t separate = d->GetRenderState(RenderState::SeparateAlphaBlendEnable);
  const std::uint32_t sprite = d->GetRenderState(RenderState::PointSpriteEnable);
  const std::uint32_t scale = d->GetRenderState(RenderState::PointScaleEnable);
  const gfx::Viewport viewport = d->GetViewport();
  // States for the map passes: blending would mix new values with old map contents, and an alpha
  // or depth test could drop texels. DrawPass sets its own afterwards.
  SetState(d, RenderState::SeparateAlphaBlendEnable, 0u);
  SetState(d, RenderState::PointSpriteEnable, 1u);
  SetState(d, RenderState::PointScaleEnable, 0u);
  SetState(d, RenderState::ZEnable, 0u);
  SetState(d, RenderState::ZFunc, gfx::Cmp::LessEqual);
  SetState(d, RenderState::CullMode, gfx::Cull::None);
  SetState(d, RenderState::ZWriteEnable, 0u);
  SetState(d, RenderState::AlphaBlendEnable, 0u);
  SetState(d, RenderState::AlphaTestEnable, 0u);
  // Time and flag are taken and cleared at once, so running the block again before its next update
  // draws the same state without advancing it.
  const float dt = block->time;
  const bool updated = block->updated != 0;
  block->time = 0.0f;
  block->updated = 0;
  if (!p->initialised) {
    InitialisePass(p, block->record);
    UpdatePass(p, block, dt);
  } else if (block->restarted) {
    // Goes back to the saved start state without rendering it again, so each restart begins with
    // the same random values. read_set must be 0 because the copy goes into set 0, which the
    // update then reads.
    block->restarted = 0;
    p->read_set = 0;
    for (int m = 0; m < 2; ++m)
      d->StretchRect(p->sets[2].surface[m], nullptr, p->sets[0].surface[m], nullptr, gfx::TextureFilter::Point);
    UpdatePass(p, block, dt);
  } else if (updated) {
    UpdatePass(p, block, dt);
  }
  // Runs even when nothing was updated, as the maps keep the last state.
  DrawPass(p, block, viewport, view, projection);
  // A bound stream keeps the element buffer alive past its pass, and a live
  // default-pool buffer refuses the device reset.
  d->SetStreamSource(0, nullptr, 0, 0);
  SetState(d, RenderState::SeparateAlphaBlendEnable, separate);
  SetState(d, RenderState::PointSpriteEnable, sprite);
  SetState(d, RenderState::PointScaleEnable, scale);
}

// The run sets the device directly, while the applier sends only what differs from the state it
// applied last. The context is therefore reset afterwards.
void FxReplayGpuElementPass(FxType5Block* block, const FxReplayFrame& frame) {
  if (!block || !frame.scene) return;
  FxRunGpuElementPass(block, frame.scene->view.data(), frame.scene->projection.data());
  FxCountGpuElements(FxGpuElementPassCount(block));
  FxRenderContextResetFrame(frame.context);
}

// The pass is read only after Listed has found it, so a block that points to a destroyed pass
// counts as 0.
std::uint32_t FxGpuElementPassCount(const FxType5Block* block) {
  if (!block || !block->gpu_pass) return 0;
  const auto* pass = static_cast<const FxGpuElementPass*>(block->gpu_pass);
  return Listed(pass) ? pass->count : 0;
}

std::uint32_t FxGpuElementPassesListed() { return static_cast<std::uint32_t>(FxRingCount(&g_passes)); }
