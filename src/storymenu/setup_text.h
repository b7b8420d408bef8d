#pragma once
// Texts of the setup screen's windows drawn at named joints of a layout: the
// joint's world place projected to the virtual screen, its world scale as the
// text scale, white, with one of the alignment codes below.
#include <cstdint>

#include "core/math.h"

class C2DModelkeeper;

// Left edge, right edge or centre at the point, vertically centred; the top
// bit is the text service's no-shadow option.
inline constexpr std::uint32_t kSetupTextLeft = 8;
inline constexpr std::uint32_t kSetupTextRight = 9;
inline constexpr std::uint32_t kSetupTextCentre = 10;
inline constexpr std::uint32_t kSetupTextFlag = 0x80000000u;
inline constexpr std::uint32_t kSetupTextLeftFlagged = kSetupTextLeft | kSetupTextFlag;

// Draws `text` at `joint` of layout 0 of `widget`. The joint's scale is
// capped at capX and capY, and the x scale fitted to `fitWidth` when that is
// above 0. A layout without the joint draws nothing and answers false, so a
// window built from an older layout skips the text instead of placing it at
// an undefined point.
bool DrawJointText(const C2DModelkeeper& widget, const char* joint, const char* text, const Mat44& view,
                   const Mat44& proj, float capX, float capY, float fitWidth, std::uint32_t align);
