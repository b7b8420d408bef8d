#pragma once
// Orientation of the oriented quads. Every element of such a node is four
// corner points in the quad's own plane; its orientation builder, one apply
// handler per mode, turns, scales and places them: by the element's Euler
// angles under its parent, flat to the screen, facing the camera or the
// reference point, turned about its own up axis toward the camera, along its
// direction of motion, or along the motion and turned about it toward the
// camera. A builder writes the quad basis into the apply context and replaces
// the four corners by their world-space offsets from the element position.
//
// Six orientation types come in up to four variants, chosen by the two header
// flags and the record's inherit-scale word: the plain variant folds the
// parent into the basis, the Euler-order variant turns X-Y-Z and scales the
// local corners by the parent scale first, the second-flag variant applies
// the parent to the corners after the quad's own basis. Degenerate input
// (zero directions, a singular look-at frame) collapses the quad instead of
// dividing by zero.
#include <cstdint>

#include "effect/machinery/fx_program.h"

namespace fx_kind_c {
inline constexpr std::uint32_t kInheritScale = 608, kPivot = 1980, kOrientationType = 2120, kOrientationOption = 2124;
}

// Orientation modes 1-25 from the record's type (0-5), option and inherit-scale
// word and the cursor's header flags (the Euler-order flag wins over the second
// flag); 0 for a type above 5, which the open check refuses.
std::uint32_t FxKindCSelectOrientationMode(const FxInstallCursor& cursor);

// Each builder reads the apply context's angles, own scale, parent pointers,
// element position, reference point, camera and corners; `pivot` is added to
// every corner before the turn.
using FxQuadOrientBuilder = void (*)(FxApplyContext* c, const float pivot[3]);
void FxKindCOrientEuler(FxApplyContext* c, const float pivot[3]);
void FxKindCOrientEulerXyzQuat(FxApplyContext* c, const float pivot[3]);
void FxKindCOrientEulerParentAfter(FxApplyContext* c, const float pivot[3]);
void FxKindCOrientEulerNoParent(FxApplyContext* c, const float pivot[3]);
void FxKindCOrientScreen(FxApplyContext* c, const float pivot[3]);
void FxKindCOrientScreenScaleFirst(FxApplyContext* c, const float pivot[3]);
void FxKindCOrientScreenScaleAfter(FxApplyContext* c, const float pivot[3]);
void FxKindCOrientFaceCamera(FxApplyContext* c, const float pivot[3]);
void FxKindCOrientFaceCameraWorldUp(FxApplyContext* c, const float pivot[3]);
void FxKindCOrientFaceCameraWorldUpParentAfter(FxApplyContext* c, const float pivot[3]);
void FxKindCOrientFaceCameraWorldUpNoParent(FxApplyContext* c, const float pivot[3]);
void FxKindCOrientFacePoint(FxApplyContext* c, const float pivot[3]);
void FxKindCOrientFacePointWorldUp(FxApplyContext* c, const float pivot[3]);
void FxKindCOrientFacePointWorldUpParentAfter(FxApplyContext* c, const float pivot[3]);
void FxKindCOrientFacePointWorldUpNoParent(FxApplyContext* c, const float pivot[3]);
void FxKindCOrientAxial(FxApplyContext* c, const float pivot[3]);
void FxKindCOrientAxialCornersXyz(FxApplyContext* c, const float pivot[3]);
void FxKindCOrientAxialCornersParentAfter(FxApplyContext* c, const float pivot[3]);
void FxKindCOrientAxialCorners(FxApplyContext* c, const float pivot[3]);
// Modes 20-25 read the motion state at the stream cursor (24 bytes).
void FxKindCOrientMotion(FxApplyContext* c, const float pivot[3]);
void FxKindCOrientMotionWorldXyz(FxApplyContext* c, const float pivot[3]);
void FxKindCOrientMotionWorld(FxApplyContext* c, const float pivot[3]);
void FxKindCOrientMotionFacing(FxApplyContext* c, const float pivot[3]);
void FxKindCOrientMotionFacingWorldXyz(FxApplyContext* c, const float pivot[3]);
void FxKindCOrientMotionFacingWorld(FxApplyContext* c, const float pivot[3]);

// The builder of mode 1-25 (null for any other).
FxQuadOrientBuilder FxKindCOrientationBuilder(std::uint32_t mode);

// Motion state of modes 20-25 (24 bytes): the last world position, then the
// direction of the last move. Birth: the start position in the world and a
// zero direction. Update (after the translate channel and the modifiers): the
// direction toward this frame's position, then that position.
void FxInitMotionDirection(FxBirthContext* c);
void FxUpdateMotionDirection(FxElementContext* c);

// The orientation channel of the kind's table: entry m is mode m; the apply
// entry passes the record's pivot to the builder.
inline constexpr std::uint32_t kFxKindCOrientationModeCount = 26;
extern const FxChannelMode kFxKindCOrientationModes[kFxKindCOrientationModeCount];
