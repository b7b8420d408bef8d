#pragma once
// Element state streams and handler programs. Every element of a node carries
// a small fixed-size state stream; the node carries three programs (birth,
// update, apply), flat arrays of handlers built once from the record's channel
// modes and the kind's channel table. Each handler reads and writes its block
// at the context's cursor and advances the cursor by exactly its block size,
// so the three programs walk the same blocks in the same order.
//
// A kind describes its channels in one constexpr table (FxKindChannels): for
// every channel in program order, the record offset of its mode word, the
// accepted modes and per mode the stream bytes and the three handlers. The
// element bytes, the handler counts, the installation, the counting pass's
// sizes, the mode check on open and the writer's field names all come from
// that one table.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "effect/machinery/fx_curve.h"
#include "effect/machinery/fx_random.h"

struct FxBirthContext;
struct FxElementContext;
struct FxApplyContext;

using FxBirthHandler = void (*)(FxBirthContext*);
using FxUpdateHandler = void (*)(FxElementContext*);
using FxApplyHandler = void (*)(FxApplyContext*);
// How a program stores its handlers; cast back to the program's own type to call.
using FxAnyHandler = void (*)();

struct FxHandlerProgram {
  FxAnyHandler* handlers;
  std::uint32_t count;
};

inline constexpr int kFxBirthProgram = 0;
inline constexpr int kFxUpdateProgram = 1;
inline constexpr int kFxApplyProgram = 2;

// The children of a record that are modifier records (types 9-15), visited
// in child order.
struct FxModifierCursor {
  const std::uint8_t* blob;
  const std::uint8_t* array;  // the relocated child array: blob offsets
  std::uint32_t count;        // entries the tree reads
  std::uint32_t index;        // current child; count when past the last modifier
};
// The cursor of `record` (of a relocated, checked blob) at its first modifier child.
FxModifierCursor FxModifierCursorAt(const std::uint8_t* blob, const std::uint8_t* record);
// The modifier record under the cursor (null past the end); the cursor moves
// to the next modifier child.
const std::uint8_t* FxModifierTake(FxModifierCursor* cursor);
// Record pointer of child `index` of the cursor's list.
const std::uint8_t* FxModifierChild(const FxModifierCursor& cursor, std::uint32_t index);

// What programs are built from: the record, its child list and the two header
// flags that reach the node kinds.
struct FxInstallCursor {
  const std::uint8_t* blob;
  const std::uint8_t* record;
  FxModifierCursor modifiers;
  std::uint8_t euler_order;  // header 0x4E is 1
  std::uint8_t second_flag;  // header 0x4F is 1
};
FxInstallCursor FxMakeInstallCursor(const std::uint8_t* blob, const std::uint8_t* record, std::uint8_t euler_order,
                                    std::uint8_t second_flag);

// The head every context starts with.
struct FxContextHead {
  std::uint8_t* stream;  // the element's state stream
  std::uint32_t cursor;  // bytes into the stream; 0 at the start of every run
  const std::uint8_t* blob;
  const std::uint8_t* record;  // the node record
  FxModifierCursor modifiers;  // at the first modifier child at the start of every run
  // The element's stream slot index: the seed of its curve variance, stable
  // for the element's life and different between elements of one node.
  std::uint32_t variance_seed;
};

// Per-frame parameters the instance update hands every node update.
struct FxFrameParams {
  float frame_time;
  float instance_scale;
  float camera[16];  // rows 0-2 the camera axes, row 3 its position
  float point[3];    // the host's point, valid when has_point is set
  float instance_position[3];
  std::uint8_t host_byte;
  std::uint8_t stopped;  // |frame time| below 0.000001
  std::uint8_t has_point;
};

struct FxBirthContext {
  FxContextHead head;
  FxRandom* random;
  const float* parent_translate;  // vec3
  const float* parent_rotation;   // quaternion x, y, z, w
  const float* parent_scale;      // vec3
  float start_translate[3];
  float emission_position[3];     // (0, 0, 0) before the shape handler
  float emission_direction[3];    // (1, 1, 1) before the shape handler
  const void* model;              // the node's shape model, or null
  const void* const* model_list;  // one per type-15 child with the model-surface shape
  std::uint32_t model_count;
  std::uint32_t model_index;  // 0 at the start of every birth
  std::uint32_t spawn_index;  // the emitter's element counter before this birth
};

struct FxElementContext {
  FxContextHead head;
  FxRandom* random;
  const FxFrameParams* frame;
  float frame_time;
  std::int32_t* element_time;  // {life ticks, age ticks}; null reads as time 0
  float normalised_age;
  std::uint8_t start;  // the element's first update
  const float* camera;
  const float* identity_rotation;  // all zero
  const float* parent_translate;
  const float* parent_rotation;
  const float* parent_scale;
  const float* parent_basis;  // 3x3 by rows
  float element_basis[9];
  float velocity[3];
  float* velocity_ptr;           // the stored velocity of an integrating translate mode, else null
  const float* rotation_angles;  // radians
  float element_rotation[4];
  float element_scale[3];
  float element_position[3];
  float instance_scale[3];
  float point[3];
  float colour[3];
  float alpha;
};

// What the texture-layer channels leave for the builders, one per layer: the
// rectangle of the texture the element shows, the UV transform values and the
// matrix the composer makes of them (2x3 for quads and strips, 4x4 for meshes).
struct FxTexLayerState {
  float rect[4];      // u, v, width, height
  float uv[6];        // tx, ty, m00, m01, m10, m11
  float offset[3];    // UV offset
  float rotation[3];  // radians
  float scale[3];
  float matrix[16];  // rows (m00, m01, 0, 0), (m10, m11, 0, 0), (0, 0, 1, 0), (tx, ty, 0, 1)
};

struct FxApplyContext {
  FxContextHead head;
  // The draw pass (FxDrawPass): its camera's world matrix is what the facing
  // quads turn toward.
  const void* draw_pass;
  const float* instance_scale;
  const float* identity_rotation;
  const float* parent_translate;
  const float* parent_rotation;
  const float* parent_scale;
  const float* parent_basis;
  float quad_basis[9];  // oriented quads: rows X, Y, Z of the orientation builder
  float element_position[3];
  float reference_point[3];
  float rotation[3];
  float scale[3];
  float inherited_scale[3];
  // Oriented quads: top-left, bottom-left, bottom-right, top-right; the corner
  // channel writes them in the quad's plane, the orientation builder turns
  // them into offsets from the element position.
  float corners[4][3];
  float colour[4][4];
  float layer_colour_scale[2][4];  // RGB and scalar of layers 0 and 1
  FxTexLayerState layers[2];
  float alpha;
  float blend_k;
  float blend_offset[3];
  float one;
  float alpha_multiplier;
  float alpha_addend;
  // Strips: the half-width offset of the point's edges (the side handlers
  // write it) and the point's place along its strip, 0 at the first point and
  // 1 at the last.
  float strip_side[3];
  float strip_t;
};

// Static vectors the contexts point at before a channel re-points them.
extern const float kFxZeroVec3[3];
extern const float kFxZeroRotation[4];

// Runs every handler of a program (a null program runs nothing). The caller
// has set the cursor to 0 and the modifier cursor to the first modifier.
void FxRunBirthProgram(const FxHandlerProgram* program, FxBirthContext* context);
void FxRunUpdateProgram(const FxHandlerProgram* program, FxElementContext* context);
void FxRunApplyProgram(const FxHandlerProgram* program, FxApplyContext* context);

// One mode of a channel: its stream bytes and its three handlers (null: none
// in that program).
struct FxChannelMode {
  std::uint16_t bytes;
  FxBirthHandler birth;
  FxUpdateHandler update;
  FxApplyHandler apply;
};

enum class FxChannelSource : std::uint8_t {
  kModeWord,   // the uint32 at the mode offset; 0 is absent, above the last mode refused on open
  kDerived,    // computed by `derive` from the record and the install cursor; never refused
  kModifiers,  // the record's modifier children, at this place of every program
};

struct FxChannel {
  const char* name;  // the writer's field name of the mode word
  std::uint16_t mode_offset;
  FxChannelSource source;
  const FxChannelMode* modes;  // entry m belongs to mode m; entry 0 is the absent channel
  std::uint32_t mode_count;    // modes 0 to mode_count - 1
  std::uint32_t (*derive)(const FxInstallCursor& cursor);
};

struct FxKindChannels {
  const FxChannel* channels;
  int count;
};

// A kind's channel table joined, in program order, from its own rows and the
// blocks several kinds share (the texture layers' rows).
template <std::size_t... N>
constexpr std::array<FxChannel, (N + ...)> FxJoinChannels(const std::array<FxChannel, N>&... parts) {
  std::array<FxChannel, (N + ...)> joined{};
  auto at = joined.begin();
  ((at = std::copy(parts.begin(), parts.end(), at)), ...);
  return joined;
}
template <std::size_t N>
constexpr FxKindChannels FxKindChannelsOf(const std::array<FxChannel, N>& table) {
  return {table.data(), static_cast<int>(N)};
}

// The mode a channel has in a record (0 absent); a mode word out of range
// reads as absent (the open check refuses such data before any node is built).
std::uint32_t FxChannelModeOf(const FxChannel& channel, const FxInstallCursor& cursor);

std::uint32_t FxChannelsElementBytes(const FxKindChannels& kind, const FxInstallCursor& cursor);
void FxChannelsCountHandlers(std::uint32_t counts[3], const FxKindChannels& kind, const FxInstallCursor& cursor);
void FxChannelsInstallHandlers(FxHandlerProgram* programs[3], const FxKindChannels& kind,
                               const FxInstallCursor& cursor);

// Stream access at the cursor (the stream is 4-byte aligned; copies keep it
// free of alignment assumptions).
inline std::uint8_t* FxStreamAt(FxContextHead& head) { return head.stream + head.cursor; }
