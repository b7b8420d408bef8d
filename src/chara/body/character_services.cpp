// The thin services a character gives the rest of its code: positional
// sounds, effects on the stage's effect host, the voice lines with captions
// and the resolution of bone references. The character the camera follows is
// heard without a position, so its own sounds never fall out of range.
#include "chara/body/chara_body_hooks.h"
#include "chara/character.h"
#include "gamedata/text_tables.h"
#include "graphics/model_object.h"
#include "sound/action_voice.h"
#include "sound/positional_sound.h"
#include "sound/sound_layer.h"

namespace {

constexpr int kAttachedModels = 8;
constexpr float kCaptionFrames = 150.0f;

Vec3 Xyz(const Vec4& v) { return Vec3{v.x, v.y, v.z}; }

// Runs one of the two positional calls with the vectors, or without them for
// the character the camera follows.
template <class Play>
int PlayPositional(const CCharacter& c, int cue, int mode, const Vec4* position, const Vec4* second, Play play) {
  if (c.IsCameraTarget() || !position) return play(cue, mode, nullptr, nullptr);
  const Vec3 p = Xyz(*position);
  Vec3 s{0, 1, 0};
  if (second) s = Xyz(*second);
  return play(cue, mode, &p, second ? &s : nullptr);
}

}  // namespace

int CCharacter::PlaySound3D(int cue, int mode, const Vec4* position, const Vec4* second) {
  if (cue < 0) return -1;
  return PlayPositional(*this, cue, mode, position, second,
                        [](int id, int kind, const Vec3* p, const Vec3* s) { return PlaySe3D(id, kind, p, s); });
}

int CCharacter::PlaySound3DAlt(int cue, int mode, const Vec4* position, const Vec4* second) {
  if (cue < 0) return -1;
  return PlayPositional(*this, cue, mode, position, second,
                        [](int id, int kind, const Vec3* p, const Vec3* s) { return PlaySe3DNow(id, kind, p, s); });
}

void CCharacter::StopVoiceNow(int handle) {
  if (handle >= 0) StopVoiceIndexNow(handle);
}

bool CCharacter::PlayVoiceWithCaption(int cue, int priority, const char* textKey) {
  if (!voiceSetUp_ || !voicePlayer_ || cue < 0) return false;
  VoiceSource source{};
  GetVoiceEmitter(&source);
  const int handle = voicePlayer_->PlayVoice(cue, &source, priority);
  if (handle < 0) return false;
  if (textKey && textKey[0])
    if (const char* text = GameTextTable5ByKey(textKey, 0)) ShowCharaCaption(text, kCaptionFrames);
  return true;
}

EffectHandle CCharacter::SpawnEffect(int effect, const Vec4& position, const Vec4* rotation, const Vec4* scale) {
  CVo3Ctrl* effects = GetVo3Ctrl();
  if (!effects || effect < 0) return -1;
  EffectSpawnRequest request;
  request.owner = this;
  request.effect = effect;
  request.position = position;
  if (rotation) request.rotation = *rotation;
  if (scale) request.scale = *scale;
  return effects->Spawn(request);
}

EffectHandle CCharacter::SpawnModelEffect(int effect, int bone, int keep) {
  CVo3Ctrl* effects = GetVo3Ctrl();
  if (!effects || effect < 0) return -1;
  EffectSpawnRequest request;
  request.owner = this;
  request.effect = effect;
  request.position = *GetPosition();
  request.rotation = *GetRotation();
  request.model = GetMainModelSlot();
  request.node = bone;
  request.protect = keep;
  return effects->Spawn(request);
}

EffectHandle CCharacter::SpawnCastEffect(int effect, CCast* cast, int slot, const char* node) {
  CVo3Ctrl* effects = GetVo3Ctrl();
  if (!effects || effect < 0) return -1;
  CCast* owner = cast ? cast : this;
  EffectSpawnRequest request;
  request.owner = owner;
  request.effect = effect;
  request.position = *owner->GetPosition();
  request.rotation = *owner->GetRotation();
  if (node) {
    const int index = owner->FindBoneByName(slot, node);
    if (index < 0) return -1;
    request.model = slot;
    request.node = index;
  }
  return effects->Spawn(request);
}

void CCharacter::ResolveBoneRef(BoneRef* ref) const {
  if (!ref) return;
  ref->resolved = 1;
  ref->wholeBody = 0;
  if (ref->type == -1) {
    ref->wholeBody = 1;
    ref->slot = ref->index = -1;
    return;
  }
  const bool attached = (ref->type >= 1 && ref->type <= 4) || (ref->type >= 6 && ref->type <= 8);
  int slot = attached ? GetAttachedModelSlot(ref->type - 1) : GetMainModelSlot();
  int index = slot >= 0 ? FindBone(slot, ref->bone) : -1;
  // A bone the model lacks is looked for in the attached models in turn.
  for (int a = 0; index < 0 && a < kAttachedModels; ++a) {
    slot = GetAttachedModelSlot(a);
    index = slot >= 0 ? FindBone(slot, ref->bone) : -1;
  }
  ref->slot = index < 0 ? -1 : slot;
  ref->index = index;
}
