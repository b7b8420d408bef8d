#pragma once
// File layouts of KMD models, KMO motions, KCM camera motions and material
// animation blocks, shared by the readers here and the writers in tools/lib.
// All little-endian; offsets are byte offsets from the first byte of the file.
// Loaded images keep their offsets: readers resolve them against the image each
// time (a 64-bit address does not fit the 32-bit fields).
#include <cstddef>
#include <cstdint>

// ---- KMD models ----

inline constexpr char kKmdMagic[4] = {'k', 'm', 'd', '0'};

enum KmdFormatFlags : std::uint16_t {
  kKmdPosition = 0x0001,
  kKmdNormal = 0x0002,
  kKmdTexCoord0 = 0x0004,
  kKmdTexCoord1 = 0x0008,
  kKmdTexCoord2 = 0x0010,
  kKmdColour = 0x0020,
  kKmdInterleaved = 0x0040,
  kKmdPackedNormal = 0x0080,
  kKmdIndex32 = 0x0200,
  kKmdSkinned = 0x0800,
};

struct KmdHeader {
  char magic[4];
  std::uint16_t unused4;  // not read: whatever a file holds here, it loads the same
  std::uint16_t flags;
  std::uint16_t paletteWidth;
  std::uint8_t unused10[6];
  float boxMin[3];
  float boxMax[3];
  std::uint32_t meshOffset;
  std::uint32_t meshCount;
  std::uint32_t drawWordOffset;
  std::uint32_t unused52;
  std::uint32_t extraOffset;  // a section the model classes do not read
  std::uint32_t unused60;
  std::uint32_t paletteOffset;
  std::uint32_t unused68;
  std::uint32_t materialOffset;
  std::uint32_t materialCount;
  std::uint32_t rangeOffset;
  std::uint32_t unused84;
  std::uint32_t indexOffset;
  std::uint32_t unused92;
  std::uint32_t vertexCount;
  std::uint32_t vertexOffset;
  std::uint8_t unused104[28];
  std::uint32_t bindOffset;  // inverse bind matrices, or 0
  std::uint32_t bindCount;
  std::uint32_t nodeOffset;  // nodes, or 0
  std::uint32_t nodeCount;
  std::uint32_t textureRefOffset;  // texture reference table, or 0
};
static_assert(sizeof(KmdHeader) == 152);

struct KmdMesh {
  float boxMin[3];
  float boxMax[3];
  std::uint32_t firstWord;    // in 16-bit words from the start of the draw words
  std::uint16_t recordCount;  // draw records the mesh needs
  std::uint16_t flags;        // bit 0: clockwise faces culled
};
static_assert(sizeof(KmdMesh) == 32);

// Draw words: kind in bits 12-15, argument in bits 0-11.
enum KmdDrawKind : int {
  kKmdDrawEnd = 1,
  kKmdDrawMaterial = 2,
  kKmdDrawTriangles = 3,
  kKmdDrawPalette = 4,
  kKmdDrawMark = 5,
};
constexpr std::uint16_t KmdDrawWord(int kind, int arg) {
  return static_cast<std::uint16_t>((kind & 0xF) << 12 | (arg & 0xFFF));
}

struct KmdTriangleRange {
  std::uint32_t count;  // with 16-bit counts only the low half is read
  std::int32_t first;   // first triangle: its indices start at index 3 x first
};
static_assert(sizeof(KmdTriangleRange) == 8);

inline constexpr int kKmdPaletteSlots = 32;
struct KmdPalette {
  std::int32_t used;
  std::int32_t nodes[kKmdPaletteSlots];
};
static_assert(sizeof(KmdPalette) == 132);

inline constexpr int kKmdLayers = 5;
struct KmdTextureLayer {
  std::int32_t stage;
  std::int32_t slot;  // model texture slot 0-127, -1 none
  float uScale, vScale;
  std::uint8_t unused16;
  std::uint8_t lock;  // 1 while a texture scroll is set on the layer
  std::uint16_t unused18;
  std::int16_t u, v;  // offsets (1/32767) or scroll rates (1/255)
};
static_assert(sizeof(KmdTextureLayer) == 24);

struct KmdMaterial {
  std::int32_t layerCount;
  KmdTextureLayer layers[kKmdLayers];
  // A material whose shader key names a material effect channel ("BRE0",
  // "RIM0", "RIM1") carries the channel's authored values here: the ramp's
  // delay, target and step, and the material value.
  float effectDelay;
  float effectTarget;
  float effectStep;
  float effectValue;
  std::uint8_t unused140[4];
  std::uint32_t nameKey;
  std::int32_t shaderValue;
  std::int32_t queryValue;
  std::uint8_t unused156[16];
  float opacity;
  std::uint32_t shaderKey;  // four characters such as "RIM1"
  std::uint8_t unused180[12];
  float param;
  std::int32_t outlineEnable;
};
static_assert(sizeof(KmdMaterial) == 200);
static_assert(offsetof(KmdMaterial, effectDelay) == 124 && offsetof(KmdMaterial, nameKey) == 144 &&
              offsetof(KmdMaterial, opacity) == 172 && offsetof(KmdMaterial, shaderKey) == 176 &&
              offsetof(KmdMaterial, param) == 192);

// A node's parent word gains this while the node is detached from its parent.
inline constexpr std::int32_t kKmdDetached = 1000;
struct KmdNode {
  std::uint32_t nameKey;
  float rest[3];
  std::int32_t parent;  // -1 for a root
  std::uint32_t unused20;
};
static_assert(sizeof(KmdNode) == 24);

struct KmdTextureRef {
  std::int32_t slot;
  std::uint8_t unused[12];
};
static_assert(sizeof(KmdTextureRef) == 16);

inline constexpr int kKmdTextureSlots = 128;

// ---- KMO motions (and the container of KCM camera motions) ----

inline constexpr char kKmoMagic[4] = {'k', 'm', 'o', '0'};

struct KmoFileHeader {
  char magic[4];
  std::uint32_t headerOffset;
  std::uint16_t keyFormat;  // 0: 16-bit keys, otherwise float keys
  std::uint16_t word10;     // motions: 0 fresh, 1 once loaded; camera motions: the lens block offset
};
static_assert(sizeof(KmoFileHeader) == 12);

struct KmoHeader {
  std::uint32_t entryCount;
  std::uint32_t entryOffset;
  std::uint32_t unused8;
  std::uint32_t extraOffset;
  std::uint32_t unused16;
  std::uint32_t restOffset;     // or 0
  std::uint32_t boneKeyOffset;  // one NameKey per track
  std::uint32_t channelCount;
  std::uint32_t channelOffset;
  std::uint32_t unused36;
  std::uint32_t keyOffset;
};
static_assert(sizeof(KmoHeader) == 44);

struct KmoEntry {
  std::int16_t frameCount;
  std::int16_t trackCount;
  std::uint32_t firstChannel;  // track t uses the nine channels from first + 9t
};
static_assert(sizeof(KmoEntry) == 8);

inline constexpr int kKmoChannelsPerTrack = 9;
struct KmoChannel {
  std::uint32_t firstKey;
  std::uint16_t keyCount;
  std::uint16_t cursor;  // not used by these readers: each user keeps its own search state
  std::uint16_t lastFrame;
  std::uint16_t unused10;
};
static_assert(sizeof(KmoChannel) == 12);

struct KmoFloatKey {
  std::uint16_t frame;
  std::uint16_t unused;
  float value;
};
static_assert(sizeof(KmoFloatKey) == 8);
struct KmoShortKey {
  std::uint16_t frame;
  std::int16_t value;
};
static_assert(sizeof(KmoShortKey) == 4);

struct KmoRest {
  std::uint32_t unused0;
  float offset[3];
  std::uint8_t unused16[8];
};
static_assert(sizeof(KmoRest) == 24);

// Units of 16-bit key values: translation, rotation (65536 a turn), scale.
inline constexpr float kKmoShortTranslation = 0.1f;
inline constexpr float kKmoShortRotation = 9.5875264e-5f;
inline constexpr float kKmoShortScale = 0.01f;

// Camera motions: the lens block at the offset held in word 10.
struct KcmLensBlock {
  std::uint8_t unused0[48];
  float aspect;
  float nearZ;
  float farZ;
  float filmInches;
  std::uint32_t unused64;
  float focalLength;  // millimetres
};
static_assert(sizeof(KcmLensBlock) == 72);

// ---- material animation blocks ----

struct MatAnimHeader {
  float frameCount;
  std::int16_t entriesPerFrame;
  std::int16_t loop;
};
static_assert(sizeof(MatAnimHeader) == 8);
struct MatAnimEntry {
  std::uint32_t material;
  float u, v;
  float opacity;
};
static_assert(sizeof(MatAnimEntry) == 16);
