#pragma once
// Parent links: whether an element follows its parent's translate, rotation
// and scale live, keeps them as they were at its birth, or ignores the
// parent's rotation (identity) or scale (the instance scale). Mode m (1-17) is
// 9 T + 3 S + R with T 0 live or 1 frozen, S and R 0 live, 1 frozen or
// 2 ignored. The handlers store the frozen values at birth and afterwards
// re-point the context's parent pointers, so every later channel of the same
// run sees the chosen parent transform. One table serves every kind.
#include "effect/machinery/fx_program.h"

inline constexpr std::uint32_t kFxParentLinkModeCount = 18;
extern const FxChannelMode kFxParentLinkModes[kFxParentLinkModeCount];

// The parent basis: row i of R(q) times s_i.
void FxParentBasis(float out[9], const float q[4], const float s[3]);
