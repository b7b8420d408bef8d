#pragma once
// The model side of a fighter, between the character and its body: attached
// models and their matrices, part options, the head light and the drawing
// passes of the model slots (0 and 1 the head models, 2 the body, 3 the extra
// body, 4 to 11 the attachments, 12 to 16 further models).
#include <cstdint>
#include <vector>

#include "chara/body/display_model.h"
#include "chara/character.h"
#include "graphics/ctexture.h"

class SeekAllocator;
struct ModelSetup;
struct PartOptionRecord;
struct WeaponAttachment;

// Three texture sets of a body, the effect data its phases read and six
// display records it leaves empty.
class CharaTextureHolder : public virtual DisplayModelGroup {
 public:
  CTexture textures[3];
  const void* effectData = nullptr;
};

class CCharacterPlus : public virtual CCharacter {
 public:
  static constexpr int kPartOptions = 8;
  static constexpr int kSlots = kAttachSlots;
  // The face light turns away from the head's forward axis by this much.
  static constexpr float kHeadLightAngle = 0.5235988f;

  CCharacterPlus();
  ~CCharacterPlus() override;

  // ---- own table (11 operations) ----
  virtual void ComputeAttachMatrix(const WeaponAttachment* record, Mat44* out, const Mat44& world, const Mat44* node);
  virtual void UpdateHeadLight();
  virtual void SetMotionFrameAll(float frame);
  virtual void DrawModelSlot(int slot, const Mat44& view, const Mat44& projection, const Mat44& world, int a, int b,
                             int outline);
  virtual void DrawHeadModels(const Mat44& view, const Mat44& projection, int a, int b, int outline);
  virtual void DrawBodyModels(const Mat44& view, const Mat44& projection, const Mat44& world, int a, int b,
                              int outline);
  virtual void PreDrawHook() {}
  virtual void BeginFaceLight();
  virtual void EndFaceLight();
  virtual void DrawAttachedModels(const Mat44& view, const Mat44& projection, int a, int b, int outline);
  virtual void GetHeadMatrix(Mat44* out) const;

  // ---- overrides of the character's table ----
  void Slot11() override;  // AfterAnimateHook: UpdateAttachments
  void DrawOutline(const Mat44& view, const Mat44& projection) override;
  void DrawModels(const Mat44& view, const Mat44& projection) override;
  void RequestMove(const Vec4& direction) override;
  bool GetShotOrigin(int entry, Vec4* origin, Vec4* direction) const override;
  void SetPartOption(int part, int option) override;
  int GetPartOption(int part) const override;

  // Builds the body from its character data (key, set-up record, allocator).
  void SetUp(std::uint32_t key, const BodySetupRecord* record, SeekAllocator* allocator);
  void SetVariant(int variant);
  std::uint8_t GetSetupFlag() const { return setupFlag_; }
  int GetVariant() const { return variant_; }

  void UpdateAttachments();
  void ApplyCharacterData();
  void InitPartOptions();
  void ApplyPartOption(int part, const PartOptionRecord* option);
  int FindPartOption(int part) const;
  void InitAttachVisibility();
  const PartOptionRecord* GetCurrentPartOption(int part) const {
    return part >= 0 && part < kPartOptions ? partOptions_[part] : nullptr;
  }
  bool HasPartOptions() const { return partOptionsPresent_ != 0; }

  // The model slots of the character data: 17 slots with the data's variant
  // counts, per-mesh shown bytes for the slots that have meshes, the common
  // shadow texture kept.
  bool BuildPartModels();
  // The head, hair, body, extra body and weapon models of the character's
  // archives, placed through the allocator when one is given.
  void BuildModels(SeekAllocator* allocator);
  // The model as variant `variant` of the record's slot; with an allocator
  // the model's work memory is taken at its cursor, which then moves on.
  bool CreateModelVariant(ModelSetup& setup, int variant, SeekAllocator* allocator);

  // The slot's model (current variant for -1) when one was created in it;
  // a slot keeps empty model objects for variants that hold nothing.
  ModelObject* LoadedModel(int slot, int variant = -1) const;
  // Per-mesh arrays of the current variant of a slot (null without them).
  std::uint8_t* GetMeshMask(int slot);
  const std::uint8_t* GetMeshMask(int slot) const;
  const std::uint8_t* GetMeshFlags(int slot) const;
  int GetMeshCount(int slot) const { return slot >= 0 && slot < kSlots ? meshCounts_[slot] : 0; }
  const CTexture* GetShadowTextures() const { return shadowTextures_; }
  const Vec4& GetHeadDirection() const { return headDirection_; }
  void SetDrawAttachments(std::uint8_t on) { drawAttachments_ = on; }
  CharaTextureHolder* GetTextureHolder() const { return textureHolderPtr_; }

 protected:
  // The tint of a status or colour fade around a draw; true when changed.
  bool BeginTint();
  void EndTint(bool changed);
  // The shading every model draw of the body shares: the tint, rim and
  // material effect pushed, then the fade; false when the fade hides the
  // body (nothing is drawn, the end still runs).
  bool BeginModelDraw(bool* tinted);
  void EndModelDraw(bool tinted);
  // Head, attached and body models, first pass.
  void DrawBodyPass(const Mat44& view, const Mat44& projection);

  CharaTextureHolder textureHolder_;
  CharaTextureHolder* textureHolderPtr_ = nullptr;
  const std::int32_t* phaseTable_ = nullptr;
  Vec4 headDirection_{0, 0, 0, 0};
  Vec4 savedLight_[3] = {};
  const PartOptionRecord* partOptions_[kPartOptions] = {};
  std::uint8_t partOptionsPresent_ = 0;
  std::uint8_t setupFlag_ = 0;
  std::uint8_t drawAttachments_ = 0;
  std::int32_t variant_ = 0;
  // Per slot: each variant's shown bytes back to back, and each variant's
  // second array (0, 1), which maps a shown byte to drawn or not.
  std::vector<std::uint8_t> meshMasks_[kSlots];
  std::vector<std::uint8_t> meshFlags_[kSlots];
  std::int32_t meshCounts_[kSlots] = {};
  const CTexture* shadowTextures_ = nullptr;
};
