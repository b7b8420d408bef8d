#pragma once
// What the drawn kinds share when they create a node and write vertices: the
// texture bindings of a layer name, the node's program request, the sort
// arrays of a sorted node, the packed vertex colour and the counting totals.
#include <cstddef>
#include <cstdint>

#include "effect/fx_build_context.h"
#include "effect/fx_passes.h"
#include "effect/fx_shader_pack.h"
#include "effect/machinery/fx_element_loops.h"
#include "effect/machinery/fx_fields.h"
#include "effect/machinery/fx_tex_layers.h"

// The name a record's name slot points at, and whether it is non-empty; null
// for a null slot. Names are in the blob's width (8- or 16-bit characters).
const std::uint8_t* FxRecordName(const FxBuildContext* build, const std::uint8_t* record, std::uint32_t slot);
bool FxRecordHasName(const FxBuildContext* build, const std::uint8_t* record, std::uint32_t slot);

// Fills a texture binding from a non-empty layer name: a leading '@' sets the
// reserved flag and is skipped; the texture is the resource slot of the name
// in the build's texture table (null when not found or without a table).
void FxFillTextureBinding(FxTextureBinding* binding, const FxBuildContext* build, const std::uint8_t* name,
                          std::uint32_t address, std::uint32_t filter);

// Where a quad or strip record names its two layers' textures, their address
// and filter words (layer 1's each 4 bytes after layer 0's) and the combine mode.
struct FxTextureSlots {
  std::uint32_t layer0_name, layer1_name, combine, address, filter;
};
// 0 without a layer-0 name; 1 with combine mode 0; else 2 when layer 1 is
// named too, 0 when it is not.
std::uint32_t FxTextureCount(const FxBuildContext* build, const std::uint8_t* record, const FxTextureSlots& slots);
// Vertex bytes: 16 + 24 per texture, 36 more with combine mode 5.
std::uint32_t FxTexturedVertexBytes(const FxBuildContext* build, const std::uint8_t* record,
                                    const FxTextureSlots& slots);
// Both bindings cleared, then filled for each named layer (layer 1 only
// beside a named layer 0).
void FxBindLayerTextures(FxTextureBinding bindings[2], const FxBuildContext* build, const std::uint8_t* record,
                         const FxTextureSlots& slots);

// Bytes of one program request in the second work area (its resource item and
// the request itself).
std::size_t FxProgramRequestBytes();
// Takes the node's program request from the second work area and links it at
// the tail of the instance's resource list; null, taking nothing, when the
// area cannot hold the item and the request both.
FxProgramRequest* FxTakeProgramRequest(FxBuildContext* build, const std::uint8_t* record, std::uint32_t program_class,
                                       std::uint8_t point_sprite);

// Bytes of a sorted node's depth-key and sort-index arrays.
std::size_t FxSortArrayBytes(std::uint32_t capacity);
// Takes them from the first work area; false when the capacity is 0 or the
// area is short (an array that did not fit stays null).
bool FxTakeSortArrays(FxBuildContext* build, FxDrawNode* node, std::uint32_t capacity);

// Where a record keeps the render states every drawn kind reads.
struct FxRenderStateFields {
  std::uint32_t blend, depth_test, alpha_test, alpha_function, alpha_reference, depth_write;
};
// Blend, depth test, alpha test and depth write from the record; with the
// alpha test off the function is 7 (always passes).
void FxFillRenderStates(FxMaterial& m, const std::uint8_t* record, const FxRenderStateFields& f);
// The quads' renderer parameters from nine record floats: fog amount, four
// specular values, softness and three of the four distortion values (the
// fourth is 0).
void FxFillRendererParams(FxMaterial& m, const std::uint8_t* record, const std::uint32_t (&at)[9]);
// Work bytes of a node that writes its vertices straight into the stream.
std::uint32_t FxVertexWorkSize(const FxDrawNode* node, std::uint32_t slot_count, std::uint32_t elements);

// What the counting pass adds for one drawn node of `capacity` elements; a
// vertex total past 0x7FFFFFFF bytes refuses the effect. A node drawn as one
// whole (a strip) takes one draw entry whatever the per-element flag.
void FxCountDrawNode(FxBuildContext* build, std::uint32_t capacity, std::uint64_t vertex_bytes, bool one_entry = false);

// Vertex colour: each channel clamped to [0, 1], times 255 truncated, red in
// bits 0-7 up to alpha in bits 24-31.
std::uint32_t FxPackVertexColour(float r, float g, float b, float a);

// The open check of a kind whose type word chooses one of the types 0-5 (an
// oriented quad's orientation, a mesh's transform), beside its two texture
// layers: a type above 5 has no mode and refuses the record, its fault
// naming `type_field`.
bool FxCheckTypeAndTexLayers(const std::uint8_t* blob, std::size_t size, const std::uint8_t* record,
                             const char* type_field, std::uint32_t type_at, const FxTexLayerFields& layers,
                             FxRecordFault* fault);
