/*
 * Builds one set of stream handlers per parent-link mode at compile time and lists them in a table
 * indexed by mode. Birth copies the frozen parent values into the element's stream, and every
 * update and apply then points the context at those copies. Update also rebuilds the parent basis
 * in the stream and apply reads it from there, so an element needs an update before its first
 * apply.
 */
#include "effect/machinery/fx_parent_link.h"

#include <cstring>
#include <utility>

#include "effect/machinery/fx_record.h"

void FxParentBasis(float out[9], const float q[4], const float s[3]) {
  FxQuaternionToMatrix(out, q);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[3 * i + j] *= s[i];
}

namespace {

enum Part { kLive = 0, kFrozen = 1, kIgnored = 2 };

// The block holds translate, scale, rotation and basis in that order, and a part that is not
// frozen takes no room. Mode 13 gives T = 1, S = 1, R = 1 and 12 + 12 + 16 + 36 = 76 bytes; mode 7
// gives T = 0, S = 2, R = 1 and 16 + 36 = 52.
template <int M>
struct Link {
  static constexpr int T = M / 9, S = (M / 3) % 3, R = M % 3;
  static constexpr bool kBasis = S == kFrozen || R == kFrozen;
  static constexpr std::uint32_t kTranslateAt = 0;
  static constexpr std::uint32_t kScaleAt = T == kFrozen ? 12 : 0;
  static constexpr std::uint32_t kRotationAt = kScaleAt + (S == kFrozen ? 12 : 0);
  static constexpr std::uint32_t kBasisAt = kRotationAt + (R == kFrozen ? 16 : 0);
  static constexpr std::uint32_t kBytes = kBasisAt + (kBasis ? 36 : 0);

  static void Birth(FxBirthContext* c) {
    std::uint8_t* s = FxStreamAt(c->head);
    if (T == kFrozen) std::memcpy(s + kTranslateAt, c->parent_translate, 12);
    if (S == kFrozen) std::memcpy(s + kScaleAt, c->parent_scale, 12);
    if (R == kFrozen) std::memcpy(s + kRotationAt, c->parent_rotation, 16);
    // Steps over the basis too, which birth leaves unwritten.
    c->head.cursor += kBytes;
  }

  // Re-points the parent pointers of an update or apply context at the
  // stored or neutral values.
  template <class Ctx>
  static float* Repoint(Ctx* c, const float* instance_scale) {
    auto* s = reinterpret_cast<float*>(FxStreamAt(c->head));
    if (T == kFrozen) c->parent_translate = s + kTranslateAt / 4;
    if (S == kFrozen) c->parent_scale = s + kScaleAt / 4;
    if (S == kIgnored) c->parent_scale = instance_scale;
    if (R == kFrozen) c->parent_rotation = s + kRotationAt / 4;
    if (R == kIgnored) c->parent_rotation = c->identity_rotation;
    // Without a basis this is the end of the block, so callers may use it only when kBasis holds.
    return s + kBasisAt / 4;
  }

  static void Update(FxElementContext* c) {
    float* basis = Repoint(c, c->instance_scale);
    if (kBasis) {
      // The neutral rotation is four zeros, not a unit quaternion, so for an ignored rotation the
      // basis is written directly as the scale diagonal.
      if (R == kIgnored) {
        const float* s = c->parent_scale;
        const float diag[9] = {s[0], 0, 0, 0, s[1], 0, 0, 0, s[2]};
        std::memcpy(basis, diag, sizeof diag);
      } else {
        FxParentBasis(basis, c->parent_rotation, c->parent_scale);
      }
      c->parent_basis = basis;
    }
    c->head.cursor += kBytes;
  }

  static void Apply(FxApplyContext* c) {
    float* basis = Repoint(c, c->instance_scale);
    if (kBasis) c->parent_basis = basis;
    c->head.cursor += kBytes;
  }

  static constexpr FxChannelMode Mode(std::uint16_t literal_bytes) {
    // With nothing frozen the block is 0 bytes, so birth can go without a handler and its cursor
    // still agrees with the other programs.
    return {literal_bytes, (T == kFrozen || S == kFrozen || R == kFrozen) ? &Birth : nullptr, &Update, &Apply};
  }
};

}  // namespace

// Stream bytes per mode, as literals beside the handlers (the handlers' own
// layouts must agree, which the static_assert below holds them to).
constexpr std::uint16_t kLinkBytes[kFxParentLinkModeCount] = {0,  52, 0,  48, 64, 48, 0,  52, 0,
                                                              12, 64, 12, 60, 76, 60, 12, 64, 12};

namespace {
template <int... M>
constexpr bool BytesAgree(std::integer_sequence<int, M...>) {
  // M + 1 covers modes 1 to 17; mode 0 is the absent channel and has no Link.
  return ((Link<M + 1>::kBytes == kLinkBytes[M + 1]) && ...);
}
static_assert(BytesAgree(std::make_integer_sequence<int, 17>{}));
}  // namespace

const FxChannelMode kFxParentLinkModes[kFxParentLinkModeCount] = {
    {0, nullptr, nullptr, nullptr}, Link<1>::Mode(kLinkBytes[1]),   Link<2>::Mode(kLinkBytes[2]),
    Link<3>::Mode(kLinkBytes[3]),   Link<4>::Mode(kLinkBytes[4]),   Link<5>::Mode(kLinkBytes[5]),
    Link<6>::Mode(kLinkBytes[6]),   Link<7>::Mode(kLinkBytes[7]),   Link<8>::Mode(kLinkBytes[8]),
    Link<9>::Mode(kLinkBytes[9]),   Link<10>::Mode(kLinkBytes[10]), Link<11>::Mode(kLinkBytes[11]),
    Link<12>::Mode(kLinkBytes[12]), Link<13>::Mode(kLinkBytes[13]), Link<14>::Mode(kLinkBytes[14]),
    Link<15>::Mode(kLinkBytes[15]), Link<16>::Mode(kLinkBytes[16]), Link<17>::Mode(kLinkBytes[17]),
};
