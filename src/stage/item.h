#pragma once
// A pickup item on the stage: a small spinning model that pops up or is
// thrown, rests above the ground, flies to the local player when it comes
// near and, once it reaches the player, gives an inventory item or raises an
// event counter. The item manager (item_ctrl) owns a fixed array of them.
#include <cstddef>
#include <cstdint>

#include "core/math.h"
#include "core/name_hash.h"
#include "stage/cast.h"

// What a drop hands to an item.
struct ItemDrop {
  // 0 a counter pickup (collecting raises event counter `amount`), 1 an
  // inventory item.
  std::int16_t kind = 0;
  std::int16_t itemId = 0;
  std::int16_t amount = 0;
  bool noTimeout = false;
  bool popUp = false;
  // The second look ("DROP_R", "DROP_R_A") instead of the first.
  bool lookB = false;
};

enum ItemState : std::int16_t {
  kItemFree = 0,
  kItemPoppingUp = 1,
  kItemBouncing = 2,
  kItemResting = 3,
  kItemFlying = 4,
  kItemCollected = 5,
  kItemBlinking = 6,
};

enum ItemKind : std::int16_t { kItemCounter = 0, kItemInventory = 1 };

// The name keys of the two looks' models, slot 0 and slot 1 each (0: none).
struct ItemLookModels {
  NameKey slot[2][2] = {};
};
// Fills the look table from the model names (the stage does it when it loads).
void SetItemLookModels();
const ItemLookModels& GetItemLookModels();

class CItemBase : public CCast {
 public:
  static constexpr std::size_t kWorkBufferSize = 1024;
  // Counter pickups of counter 2 are collected on touch within this distance;
  // every other resting item is drawn in within the second.
  static constexpr float kAutoCollectRange = 120.0f;
  static constexpr float kAttractRange = 200.0f;
  static constexpr float kRestLift = 30.0f;
  static constexpr float kMaxSpeed = 60.0f;

  // Builds a cleared item: free, no look.
  CItemBase();

  void Init() override;
  void Release() override;
  void Update(float step) override;
  void Animate() override;
  void Draw(const Mat44& view, const Mat44& projection) override;
  void DrawPass2(const Mat44& view, const Mat44& projection) override;

  // The drop's models are created (from the item cat) and its fields copied;
  // state free.
  void Setup(const ItemDrop& drop);
  // Rests the item 30 above the ground under `p` (at p's height without
  // ground); with the drop's pop-up it rises out of the ground first.
  // `spawnFlag` is carried by the drops and changes nothing here.
  void SpawnAt(const ItemDrop& drop, const Vec4& p, int spawnFlag);
  // Throws the item from `p` along `direction`: it bounces at most twice.
  void SpawnScatter(const ItemDrop& drop, const Vec4& p, const Vec4& direction);
  void SetState(std::int16_t state) { state_ = state; }
  // The item part zeroed (free), no look.
  void Clear();
  bool IsInUse() const { return state_ != kItemFree; }
  bool IsCollected() const { return state_ == kItemCollected; }
  bool IsAutoCollect() const { return autoCollect_; }
  bool IsExpired() const { return life_ == 0.0f; }
  // The rewards of a collected item, for the local player.
  void GiveReward();

  // The manager's work memory for the models' buffers.
  void SetWorkBuffer(void* buffer, std::size_t size) {
    workBuffer_ = buffer;
    workBufferSize_ = size;
  }
  void SetSerial(std::int32_t serial) { serial_ = serial; }

  std::int16_t GetState() const { return state_; }
  float GetLife() const { return life_; }
  float GetSpeed() const { return speed_; }
  float GetRestHeight() const { return restHeight_; }
  std::int32_t GetBlinkInterval() const { return blinkInterval_; }
  float GetBlinkCounter() const { return blinkCounter_; }
  std::int32_t GetSerial() const { return serial_; }
  std::int32_t GetBouncesLeft() const { return bouncesLeft_; }
  const Vec4& GetVelocity() const { return velocity_; }
  bool IsVisible() const { return visible_; }
  bool IsSlotLoaded(int slot) const { return slot >= 0 && slot < 2 && slotLoaded_[slot] != 0; }
  std::int16_t GetLook() const { return look_; }
  std::int16_t GetItemKindValue() const { return kind_; }
  std::int16_t GetItemId() const { return itemId_; }
  std::int16_t GetAmount() const { return amount_; }
  // The item kind (0 counter, 1 inventory; 0 for a cleared item).
  std::int32_t GetItemKind() const { return kind_; }

 private:
  void ClearItemPart();
  void StartFlying();
  // True when the item reached the pickup point this step.
  bool Fly(float step);
  void Bounce(float step);
  void Rest(float step);
  void DrawSlot(int slot, const Mat44& view, const Mat44& projection);

  std::int16_t state_ = kItemFree;
  float speed_ = 0;
  float life_ = 0;
  float blinkCounter_ = 0;
  float restHeight_ = 0;
  std::int32_t blinkInterval_ = 0;
  std::int32_t serial_ = -1;
  std::int32_t bouncesLeft_ = 0;
  Vec4 velocity_{0, 0, 0, 0};
  std::int32_t slotLoaded_[2] = {0, 0};
  bool visible_ = false;
  // What the draw reads, copied in the late update: the update pass beside
  // the draw changes visible_.
  bool drawnVisible_ = false;
  bool autoCollect_ = false;
  bool noTimeout_ = false;
  bool popUp_ = false;
  std::int16_t look_ = -1;
  std::int16_t kind_ = 0, itemId_ = 0, amount_ = 0;
  void* workBuffer_ = nullptr;
  std::size_t workBufferSize_ = 0;
};

// Builds a cleared pickup item in memory the caller has taken; a null block
// is left alone.
void ConstructItemInPlace(void* block);
