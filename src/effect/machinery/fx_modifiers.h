#pragma once
// Modifier records (types 9-15): children of a node record that add a
// behaviour to every element of the node, on top of its transform channels:
// gravity, force field, vortex, attractor, damping, collision and homing.
// Each enabled modifier keeps a fixed block of the element's state stream and
// runs right after the translate channel in the update program, in child
// order; a disabled one keeps no state but still takes one handler slot in
// each program, which keeps the modifier cursor in step with the child list.
#include <cstdint>

#include "effect/machinery/fx_fields.h"
#include "effect/machinery/fx_program.h"

// Number of modifier children, enabled or not.
std::uint32_t FxCountModifierHandlers(const FxInstallCursor& cursor);
// Stream bytes of the enabled modifier children.
std::uint32_t FxModifierElementBytes(const FxInstallCursor& cursor);
// Append one handler per modifier child at the program's running index.
void FxInstallModifierBirthHandlers(FxHandlerProgram* program, std::uint32_t* index, const FxInstallCursor& cursor);
void FxInstallModifierUpdateHandlers(FxHandlerProgram* program, std::uint32_t* index, const FxInstallCursor& cursor);
void FxInstallModifierSkipHandlers(FxHandlerProgram* program, std::uint32_t* index, const FxInstallCursor& cursor);

// Whether a modifier record is enabled and the stream bytes it then keeps.
bool FxModifierEnabled(const std::uint8_t* record);
std::uint32_t FxModifierStreamBytes(std::uint32_t type);
// Whether a type-15 child samples a model (offset shape 4): such children,
// enabled or not, own one entry each of the node's model list.
bool FxModifierReadsModel(const std::uint8_t* record);

// The field tables of types 9-15 (index type - 9).
extern const FxRecordFields kFxModifierFields[7];
