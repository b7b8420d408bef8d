#include "stage/event_ctrl.h"

namespace {
bool InRange(int bit) { return bit >= 0 && bit < CEventCtrl::kFlagWords * 32; }
}  // namespace

void CEventCtrl::Reset() {
  camera_ = nullptr;
  for (std::uint32_t& w : flags_) w = 0;
}
void CEventCtrl::Read(const StageEventContext&) {}
void CEventCtrl::PostRead() {}
void CEventCtrl::Update(float) {}
void CEventCtrl::Animate() {}
void CEventCtrl::Release() {}
void CEventCtrl::ClearSyncRecords() {}

bool CEventCtrl::TestFlag(int bit) const { return InRange(bit) && (flags_[bit / 32] >> (bit % 32) & 1u) != 0; }
void CEventCtrl::SetFlag(int bit) {
  if (InRange(bit)) flags_[bit / 32] |= 1u << (bit % 32);
}
void CEventCtrl::ClearFlag(int bit) {
  if (InRange(bit)) flags_[bit / 32] &= ~(1u << (bit % 32));
}

CEventCtrl& GetEventCtrl() {
  static CEventCtrl events;
  return events;
}
bool TestEventFlag(int bit) { return GetEventCtrl().TestFlag(bit); }
void SetEventFlag(int bit) { GetEventCtrl().SetFlag(bit); }
void ClearEventFlag(int bit) { GetEventCtrl().ClearFlag(bit); }
