#pragma once
// Render passes of an instance tree: the materials draw nodes record with, the
// draw requests they write, and the recorders that turn requests into the
// passes a draw replays, merging neighbouring requests that continue each
// other in the vertex buffer with the same material.
#include <cstdint>

struct FxGpuBuffer;
struct FxGpuTextureRef;
struct FxGpuProgram;

struct FxTextureBinding {
  const char* name;
  FxGpuTextureRef** holder;  // the resource slot of the texture reference, or null
  std::uint32_t address;     // 0 clamp, 1 wrap, other mirror
  std::uint32_t filter;      // 0 point, other linear
  std::uint8_t special;      // a reserved name, bound by name at the draw
};

// The render-state block of a draw node.
struct FxMaterial {
  std::uint32_t blend;           // 0-6
  std::uint32_t depth_function;  // 0-7
  std::uint32_t alpha_function;  // 0-5
  float alpha_reference;         // 0-1
  std::uint8_t cull;
  std::uint8_t depth_write;
  std::uint8_t alpha_test;
  float fog_amount;
  float specular[4];
  float softness;
  float distortion_mid[4];
  std::uint8_t depth_texture;
  FxTextureBinding texture[2];
  std::uint32_t primitive;  // 0 point list, 1 triangle list, 2 triangle strip
  std::uint32_t vertex_stride;
  std::uint32_t unused_word;
  FxGpuProgram** program;  // the resource slot of the program, or null
};

// The merge test of recording.
bool FxSameMaterial(const FxMaterial* a, const FxMaterial* b);

enum FxRequestKind : std::uint32_t {
  kFxRequestElements = 0,  // 0-2 draw vertices with a material
  kFxRequestUnmerged = 3,  // draws vertices, never merged with a neighbour
  kFxRequestMesh = 4,
  kFxRequestGpuElements = 5,
};

struct FxDrawRequest {
  std::uint32_t kind;
  std::uint32_t word;
  const void* payload;  // the material (kinds 0-3) or the pass block (4, 5)
  std::uint32_t word2;
  float sort_key;
  std::uint32_t offset;  // bytes into the element vertex buffer
  std::uint32_t vertex_count;
};

// A deferred draw record of the tree: its callback writes the draw requests
// of one element (or node) when the sorted entries are replayed.
using FxSortCallback = void (*)(void* record_context, void* user);
struct FxSortEntry {
  FxSortCallback callback;
  void* user;
  float key1;  // depth
  float key2;  // sort layer
  std::uint32_t element;
};

enum FxPassKind : std::uint32_t { kFxPassElements = 0, kFxPassMesh = 1, kFxPassGpuElements = 2 };

struct FxElementPass {
  const FxMaterial* material;
  std::uint32_t primitive;
  FxGpuBuffer* vertex_buffer;
  std::uint32_t offset;
  std::uint32_t stride;
  std::uint32_t vertex_count;
  FxGpuProgram* program;
  const float* parameters;  // the material's parameter block
  const FxTextureBinding* binding0;
  const FxTextureBinding* binding1;
};

struct FxRenderPass {
  std::uint32_t kind;
  const void* pointer;  // FxElementPass, mesh pass block or GPU element block
};

// One render buffer of an instance. Its arrays are sized by the tree's
// counting pass; a recorder that would pass the capacity stops there and
// logs it once.
struct FxPassBuffer {
  FxRenderPass* passes;
  std::uint32_t capacity;
  std::uint32_t count;
  FxElementPass* element_passes;
  std::uint32_t element_capacity;
  std::uint32_t element_count;
  std::uint8_t overflow_logged;
};

// Appends the passes of requests [first, end) in written order.
void FxRecordPassesInOrder(FxPassBuffer* buffer, FxGpuBuffer* vertex_buffer, const FxDrawRequest* first,
                           const FxDrawRequest* end);
// Appends the passes of `count` requests in the order of `order` (indices into
// `requests`; an index not below `request_count` is skipped).
void FxRecordPassesByIndex(FxPassBuffer* buffer, FxGpuBuffer* vertex_buffer, const FxDrawRequest* requests,
                           std::uint32_t request_count, const std::uint32_t* order, std::uint32_t count);
