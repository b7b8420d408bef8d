#pragma once
// Kind A, the group and emitter node (record type 0): the root of every
// effect tree and the group node inside it. It draws nothing; its elements are
// moving coordinate frames (position, orientation, scale, basis and colour)
// that the child nodes attached to them inherit. Besides the shared transform,
// colour and alpha channels it has the orientation channel, whose builders turn
// the element's Euler angles and scale into the basis, quaternion and scale
// its children see.
#include <cstdint>

#include "effect/machinery/fx_fields.h"
#include "effect/machinery/fx_program.h"

// Record fields of type 0 that the node machinery reads.
namespace fx_kind_a {
inline constexpr std::uint32_t kColourBase = 0x48, kColourRange = 0x58, kDirectionFlag = 0x6D, kLife = 0x80,
                               kParentLinkMode = 0x88, kShapeMode = 0xA8, kTranslateMode = 0xAC, kRotateMode = 0xB0,
                               kScaleMode = 0xB4, kColourMode = 0xB8, kAlphaMode = 0xBC, kAlphaTimeRange = 0xC0,
                               kAlphaInherit = 0xD4, kColourInherit = 0xD8, kShapeScalars = 0xE0, kAlphaBase = 0xF4,
                               kAlphaRange = 0xF8, kAlphaCurve = 0x118, kShapeSize = 0x130, kShapeAngles = 0x13C,
                               kModelScale = 0x148, kTranslate = 0x154, kRotate = 0x19C, kScale = 0x1E4,
                               kTranslateCurve = 0x230, kTranslateVelocityCurve = 0x240, kRotateCurve = 0x250,
                               kRotateVelocityCurve = 0x260, kScaleCurve = 0x270, kScaleVelocityCurve = 0x280,
                               kColourCurve = 0x2A0, kOrientation = 0x2B4;
}

// The channel table of kind A, in program order.
extern const FxKindChannels kFxKindAChannels;
extern const FxRecordFields kFxKindAFields;

void FxKindACountHandlers(std::uint32_t counts[3], const FxInstallCursor& cursor);
std::uint32_t FxKindAElementBytes(const FxInstallCursor& cursor);
void FxKindAInstallHandlers(FxHandlerProgram* programs[3], const FxInstallCursor& cursor);

// Orientation builders of the update program (modes 1-5).
void FxKindAOrientEulerZxy(FxElementContext* c);
void FxKindAOrientEulerXyz(FxElementContext* c);
void FxKindAOrientFaceCamera(FxElementContext* c);
void FxKindAOrientUprightZxy(FxElementContext* c);
void FxKindAOrientUprightXyz(FxElementContext* c);
// The orientation mode of a record: 3 for orientation 0, 4 (5 with the Euler
// order flag) for 2, else 1 (2 with the flag).
std::uint32_t FxKindAOrientationMode(const FxInstallCursor& cursor);

// What child nodes attached to a kind A element inherit.
struct FxKindAParentBlock {
  float scale[3];
  float rotation[4];
  float translate[3];
  float basis[9];
  float colour[4];  // r, g, b, alpha
};

// After an element's update program: its parent block from the context, the
// colour and alpha blended with those of the parent the node hangs from by the
// record's inheritance ratios.
void FxKindAFinishUpdate(FxKindAParentBlock* out, const FxElementContext& c, const float parent_colour[4]);

// The update context's colour before the program runs: white, so that a
// record without a colour channel hands its children white, not an unset colour.
void FxKindAStartColour(FxElementContext* c);

// Quaternion (x, y, z, w) of a matrix with normalised rows.
void FxMatrixToQuaternion(float q[4], const float n[9]);
