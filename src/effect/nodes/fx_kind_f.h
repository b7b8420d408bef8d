#pragma once
// The strip programs of the strips (kind E): a second set of birth, update
// and apply programs built from the record's two texture layers, run once per
// strip on a small stream of the strip's parent slot. They animate the
// strip's layers (UV pattern or grid, flip, UV offset, rotation and scale,
// colour scales) on the strip's own looping timer; the rectangle and colour
// scales they leave hold for every point of the strip, whose vertices span
// the rectangle across the ribbon and along it.
#include <cstdint>

#include "effect/machinery/fx_program.h"
#include "effect/machinery/fx_strip_loops.h"

extern const FxKindChannels kFxKindFChannels;

void FxKindFCountHandlers(std::uint32_t counts[3], const FxInstallCursor& cursor);
std::uint32_t FxKindFElementBytes(const FxInstallCursor& cursor);
void FxKindFInstallHandlers(FxHandlerProgram* programs[3], const FxInstallCursor& cursor);

struct FxBuildContext;
struct FxDrawNode;
// First-work-area bytes of the strip streams of `slots` slots and the strip programs.
std::uint32_t FxKindFStateBytes(const FxBuildContext* build, const std::uint8_t* record, std::uint32_t slots);
// Takes the strip streams and programs of a node whose strip state exists;
// false when they do not fit or when streams are needed and there are no slots.
bool FxKindECreateSubKindF(FxBuildContext* build, const std::uint8_t* record, FxDrawNode* node, std::uint32_t capacity);

// A slot handed to a new parent: the strip's period drawn like a point's life
// (at least one unit), its timer restarted and looping, the strip birth
// program run on its stream.
void FxKindEStartStrip(FxDrawNode* node, std::uint32_t slot, FxRandom* random);
// Every frame before the slot's points: the strip timer advances by the
// frame time (wrapping by remainder into (0, period]) and the strip update
// program runs at age / period.
void FxKindEAdvanceTime(FxDrawNode* node, std::uint32_t slot, FxElementContext* context, float frame_time);
