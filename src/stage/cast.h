#pragma once
// The base of every object that lives on a stage (characters, field parts,
// gimmicks, attack objects, items) and of every manager of such objects.
//
// A cast carries a transform with a pending position (where this frame's
// moves and contact pushes leave it; the post pass commits it), a collision
// capsule, a colour fade, a word of state bits and model slots, each holding
// one or more model variants. The virtual operations keep the order the
// derived classes rely on; the character classes override the queries at the
// end of the table.
#include <cstddef>
#include <cstdint>

#include "core/math.h"
#include "graphics/model_setup.h"

class CCamera;
class CCast;
class ModelObject;
struct HitPartTable;

enum CastKind : std::int32_t {
  kCastPlayer = 0,
  kCastEnemy = 1,
  kCastField = 3,
  kCastGimmick = 4,
  kCastAttack = 10,
  kCastItem = 12,
};

// True for the kinds the hit passes and target searches treat as characters.
constexpr bool IsCharacterKind(std::int32_t kind) { return kind == 0 || kind == 1 || (kind >= 6 && kind <= 9); }

enum CastStateBit : int {
  kCastActive = 0,
  kCastContacts = 1,
  kCastPushable = 2,
  kCastBuildsMatrix = 3,
  kCastRigid = 4,
  kCastOutline = 5,
  kCastFadingTo = 6,
  kCastFadingBack = 7,
  kCastContactTest = 10,
  kCastHittable = 11,
};

// One model slot: its variants and their per-variant work tables, laid out
// in the cast's model buffer.
struct CastModelSlot {
  std::int16_t currentVariant = 0;
  std::int16_t variantCount = 0;
  ModelObject* models = nullptr;
  void** drawBufferA = nullptr;
  void** drawBufferB = nullptr;
  std::int32_t** nodeRemap = nullptr;
  std::uint8_t** nodeFlagsA = nullptr;
  std::uint8_t** nodeFlagsB = nullptr;
  std::int32_t regionA = 0;
  std::int32_t regionB = 0;
  bool ownsA = false;
  bool ownsB = false;
  bool ownsNodeTables = false;
};

class CCast {
 public:
  static constexpr float kDefaultBodyHeight = 160.0f;
  static constexpr float kDefaultBodyRadius = 50.0f;

  // A new cast has the defaults of Init (without calling a derived Init).
  CCast();
  virtual ~CCast();
  CCast(const CCast&) = delete;
  CCast& operator=(const CCast&) = delete;

  // --- virtual operations, in table order ---
  virtual void Init();
  virtual void Release();
  virtual void Update(float step);
  virtual void EvaluateMotions(int frameOption);
  virtual void OnMotionStarted(int) {}
  virtual void ApplyPoses();
  virtual void Slot7() {}
  virtual void Animate();
  virtual void Slot9(int) {}
  virtual void OnListRefresh() {}
  virtual void Slot11() {}
  virtual void Draw(const Mat44& view, const Mat44& projection);
  virtual void DrawPass2(const Mat44&, const Mat44&) {}
  virtual void DrawPass3(const Mat44&, const Mat44&) {}
  virtual void DrawPass4(const Mat44&, const Mat44&) {}
  virtual void DrawAlternate(const Mat44& view, const Mat44& projection);
  virtual void DrawOutline(const Mat44& view, const Mat44& projection);
  virtual void CallDraw(const Mat44& view, const Mat44& projection) { Draw(view, projection); }
  virtual void StoreHome();
  virtual std::size_t ModelBufferSize(int count, const std::int32_t* variantCounts) const;
  virtual bool CreateModelSlots(int count, void* buffer, int ignored, const std::int32_t* variantCounts);
  virtual void ReleaseModelSlot(int slot);
  virtual void ReleaseModels();
  virtual bool IsMotionEnding(int slot, float lookahead, int flag) const;
  virtual bool IsMotionEndingNow(int slot, int flag) const { return IsMotionEnding(slot, 0.0f, flag); }
  virtual void UpdateWorldMatrix();
  virtual void OnSlotEvaluated(int, int) {}
  virtual bool PushAwayFromPoint(const Vec4& point, float distance, bool flag);
  virtual bool PushAwayFromCast(const CCast& other, float distance, bool flag);
  virtual void Translate(Vec4 delta);
  virtual void SetPositionWithCollision(const Vec4& position);
  virtual void MoveTo(const Vec4& position) { SetPositionWithCollision(position); }
  virtual bool ReceiveHit(CCast* attack, const Vec4& point, std::int32_t hitBits);
  virtual float GetLastDamage() const { return 0.0f; }
  virtual void StartColorFade(const ColorRGBA& colour, float frames);
  virtual void StartColorFadeBack(const ColorRGBA& colour, float frames);
  virtual void ResetColor();
  virtual bool CanContact(int, int) const { return true; }
  virtual void UpdateColorFade(float step);
  virtual void CommitPendingPosition() { SetPositionWithCollision(pending_); }
  virtual void PostPass() {}
  virtual void ReleaseModelObjects();
  virtual void SetBodyRadius(float radius) { bodyRadius_ = radius; }
  virtual float GetScaledBodyRadius() const { return bodyRadius_ * scale_.y; }
  virtual const Vec4* GetCapsuleBottom() const { return &capsuleBottom_; }
  virtual const Vec4* GetCapsuleTop() const { return &capsuleTop_; }
  virtual ModelObject* GetModel(int slot, int variant) const;
  // The world matrix of node `node` of model slot `model` times the cast's
  // world matrix; the identity when the slot has no loaded model.
  virtual void GetModelNodeMatrix(Mat44& out, int model, int node) const;
  virtual void TestInView(const CCamera& camera, float range, bool* nearOut, bool* behindOut, float* distance) const;
  virtual void SetModelOption(int a, int b);
  virtual int GetModelOption(int a, int b) const;
  virtual bool IsCountdownOver() const { return countdown_ <= 0; }
  virtual bool IsDrawable() const { return TestStateBit(kCastActive) && IsCountdownOver(); }
  virtual int GetHitPartCount() const { return 1; }
  virtual int GetHitShapeCount(int) const { return 1; }
  virtual int GetHitShapeKind(int, int) const { return 0; }
  virtual const HitPartTable* GetHitPartTable() const { return nullptr; }
  virtual bool IsGaugePositive(int) const { return true; }
  virtual const void* GetTargetPointTable() const { return nullptr; }
  // Entry i of the target point table (named apart from the character's
  // point evaluation, which writes a position).
  virtual const void* GetTargetPointEntry(int) const { return nullptr; }
  virtual int GetTargetPointCount() const { return 1; }
  virtual float GetGauge(int index) const;

  // --- placement ---
  Vec4* GetPosition() { return &position_; }
  Vec4* GetRotation() { return &rotation_; }
  Vec4* GetScale() { return &scale_; }
  Vec4* GetHomePosition() { return &home_; }
  Vec4* GetPendingPosition() { return &pending_; }
  const Vec4* GetPosition() const { return &position_; }
  const Vec4* GetRotation() const { return &rotation_; }
  const Vec4* GetScale() const { return &scale_; }
  const Vec4* GetHomePosition() const { return &home_; }
  const Vec4* GetHomeRotation() const { return &homeRotation_; }
  const Vec4* GetPendingPosition() const { return &pending_; }
  // Forces p.w to 0 (in the caller's vector too), then places the cast, its
  // pending position and its capsule there.
  void SetPosition(Vec4& p);
  void SetPosition(const Vec4& p) {
    Vec4 copy = p;
    SetPosition(copy);
  }
  void SetRotation(const Vec4& r) { rotation_ = r; }
  void SetScale(const Vec4& s) { scale_ = s; }
  void SetHomePosition(const Vec4& p) { home_ = p; }
  void SetHomeRotation(const Vec4& r) { homeRotation_ = r; }
  void SetSpawnPosition(const Vec4& p) { spawn_ = Vec4(p.x, p.y, p.z, 0.0f); }
  const Vec4* GetSpawnPosition() const { return &spawn_; }
  void SetWorldMatrix(const Mat44& m) { world_ = m; }
  const Mat44& GetWorldMatrix() const { return world_; }
  // point = position + R x point and direction = R x direction, R the yaw.
  void LocalToWorld(Vec4* point, Vec4* direction) const;
  // Bounds in x and z of this frame's move.
  void UpdateSweepBox();
  const Vec4* GetSweepBoxMin() const { return &sweepMin_; }
  const Vec4* GetSweepBoxMax() const { return &sweepMax_; }
  void SetBoxHalfExtents(const Vec4& e) { boxHalf_ = e; }
  const Vec4* GetBoxHalfExtents() const { return &boxHalf_; }

  // --- body ---
  float GetBodyHeight() const { return bodyHeight_; }
  float GetHalfBodyHeight() const { return bodyHeight_ * 0.5f; }
  float GetScaledBodyHeight() const { return bodyHeight_ * scale_.y; }
  void SetBodyHeight(float h) { bodyHeight_ = h; }
  float GetBodyRadius() const { return bodyRadius_; }
  std::int32_t GetId() const { return id_; }
  void SetId(std::int32_t id) { id_ = id; }
  std::int32_t GetKind() const { return kind_; }
  void SetKind(std::int32_t kind) { kind_ = kind; }
  std::int32_t GetShapeKind() const { return shapeKind_; }
  void SetShapeKind(std::int32_t kind) { shapeKind_ = kind; }
  float GetFanAngle() const { return fanAngle_; }
  void SetFanAngle(float a) { fanAngle_ = a; }
  float GetUnitFactor() const { return unitFactor_; }
  void SetUnitFactor(float f) { unitFactor_ = f; }
  float GetPushStrength() const { return pushStrength_; }
  float GetPushWeight() const { return pushWeight_; }
  void SetPushStrength(float v) { pushStrength_ = v; }
  void SetPushWeight(float v) { pushWeight_ = v; }
  float GetSortDepth() const { return sortDepth_; }
  void SetSortDepth(float d) { sortDepth_ = d; }
  std::int32_t GetSortIndex() const { return sortIndex_; }
  void SetSortIndex(std::int32_t i) { sortIndex_ = i; }

  // --- state bits, countdown, colour ---
  bool TestStateBit(int bit) const { return bit >= 0 && bit < 32 && (state_ >> bit & 1u) != 0; }
  void SetStateBit(int bit) {
    if (bit >= 0 && bit < 32) state_ |= 1u << bit;
  }
  void ClearStateBit(int bit) {
    if (bit >= 0 && bit < 32) state_ &= ~(1u << bit);
  }
  std::int32_t GetCountdown() const { return countdown_; }
  void SetCountdown(std::int32_t frames) { countdown_ = frames; }
  void DecCountdown() { --countdown_; }
  const ColorRGBA& GetCurrentColor() const { return colour_; }
  const Vec4& GetFadeTarget() const { return fadeTarget_; }

  // --- contact and hit shares ---
  // Share of a contact overlap by which `other` moves when this cast pushes it.
  float GetPushShare(const CCast& other) const;
  // Result bits of the shape-pair test when both casts take contact tests.
  std::int32_t ContactTest(CCast& other);
  // Result bits of the attack's shape test against this cast when it can be hit.
  std::int32_t AttackTest(CCast& attack, Vec4* point);

  // --- models ---
  int GetModelSlotCount() const { return slotCount_; }
  // The slot record (its variants' node tables and draw buffers); null outside the slots.
  const CastModelSlot* GetModelSlot(int slot) const {
    return slots_ && slot >= 0 && slot < slotCount_ ? &slots_[slot] : nullptr;
  }
  int GetModelVariantCount(int slot) const;
  // The tag value of the last model set-up record a model was created from.
  std::int32_t GetModelSetWord() const { return modelSetWord_; }
  // Creates the record's model as variant `variant` (-1: the current one) of
  // the record's slot, then its node tables (node indices, two per-node byte
  // tables of 1) unless `noNodeTables`. With work memory everything is placed
  // in the block and `used` gets the bytes taken up to the end of the last
  // table; a block too small for all of it gets no model and 0 bytes. Without
  // work memory the tables come from region 4 and `used` is 0. False when no
  // model was created (no model data, no such slot or variant, no room).
  bool CreateSlotModel(const ModelSetup& setup, int variant, std::size_t* used, bool noNodeTables = false);
  // The current variant of the record's slot.
  bool CreateModel(const ModelSetup& setup);
  void SetModelsCamera(const CCamera* camera);
  void SetSubframeMotion(bool on);
  bool GetSubframeMotion() const { return subframe_; }
  int FindBone(int slot, std::uint32_t nameKey) const;
  int FindBoneByName(int slot, const char* name) const;
  void SetModelVisible(int slot, bool visible);
  std::int32_t GetReferenceNode() const { return referenceNode_; }
  void SetReferenceNode(int slot, int node);

 protected:
  // The defaults of Init, without virtual calls (used by the constructor).
  void InitFields();

  Mat44 world_{};
  Vec4 position_{0, 0, 0, 0};
  Vec4 rotation_{0, 0, 0, 1};
  Vec4 scale_{1, 1, 1, 1};
  Vec4 home_{0, 0, 0, 0};
  Vec4 homeRotation_{0, 0, 0, 1};
  Vec4 pending_{0, 0, 0, 0};
  Vec4 capsuleBottom_{0, 0, 0, 0};
  Vec4 capsuleTop_{0, 0, 0, 0};
  Vec4 boxHalf_{0, 0, 0, 0};
  Vec4 fadeStep_{0, 0, 0, 1};
  Vec4 fadeTarget_{1, 1, 1, 1};
  ColorRGBA colour_{1, 1, 1, 1};
  Vec4 sweepMin_{0, 0, 0, 0};
  Vec4 sweepMax_{0, 0, 0, 0};
  Vec4 spawn_{0, 0, 0, 0};
  float fadeDuration_ = 0;
  float fadeElapsed_ = 0;
  float unitFactor_ = 1.0f;
  float bodyHeight_ = kDefaultBodyHeight;
  float bodyRadius_ = kDefaultBodyRadius;
  float fanAngle_ = 0;
  float pushStrength_ = 50.0f;
  float pushWeight_ = 55.0f;
  float sortDepth_ = 0;
  std::int32_t sortIndex_ = 0;
  std::int32_t id_ = -1;
  std::int32_t kind_ = 0;
  std::int32_t shapeKind_ = 1;
  std::int32_t modelSetWord_ = 0;
  std::int32_t slotCount_ = 0;
  std::int32_t referenceNode_ = 0;
  std::uint32_t state_ = 0;
  std::int32_t countdown_ = 0;
  bool subframe_ = true;
  CastModelSlot* slots_ = nullptr;
  bool ownsSlots_ = false;
};

// A fixed-capacity array of cast pointers; the managers of stage objects
// derive from it. Empty entries are null.
class CCasts {
 public:
  CCasts() { Mat44SetIdentity(view_), Mat44SetIdentity(projection_); }
  virtual ~CCasts();
  CCasts(const CCasts&) = delete;
  CCasts& operator=(const CCasts&) = delete;

  // Capacity n; items from the caller's buffer (not owned) or from memory
  // region 4 (owned). False when the items cannot be had.
  virtual bool Init(int capacity, CCast** buffer = nullptr, int ignored = 0);
  // capacity x 4 bytes, padded to 16 (the original's 32-bit pointer array).
  virtual std::int32_t BufferSize(int capacity) const;
  virtual void Release();
  virtual void Update(float step);
  virtual void Animate();
  virtual void CallAnimate() { Animate(); }
  virtual void Draw();
  virtual void SetCamera(const CCamera* camera);

  // Every listed cast gets id -1; the live count becomes 0.
  void Clear();
  // Empties the array without telling the entries: for a list that only
  // refers to casts another list owns, which may be gone already.
  void Forget();
  // The first empty entry, or -1.
  int FindFree() const;
  // Index of the entry the cast took (and its new id), or -1.
  int Add(CCast* cast);
  bool AddAt(CCast* cast, int index);
  void RemoveAt(int index);
  CCast* Get(int index) const;
  int GetCapacity() const { return capacity_; }
  int GetLiveCount() const { return liveCount_; }
  const Mat44& GetViewMatrix() const { return view_; }
  const Mat44& GetProjectionMatrix() const { return projection_; }

 protected:
  std::int32_t capacity_ = 0;
  std::int32_t liveCount_ = 0;
  CCast** items_ = nullptr;
  Mat44 view_{};
  Mat44 projection_{};
  bool ownsItems_ = false;
};
