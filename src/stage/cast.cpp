#include "stage/cast.h"

void CCast::GetModelNodeMatrix(Mat44& out, int /*model*/, int /*node*/) const { Mat44SetIdentity(out); }

CCast* CCastCtrl::GetEntry(int i) const {
  return i >= 0 && i < GetListCount() ? entries_[static_cast<std::size_t>(i)] : nullptr;
}

CCastCtrl* GetCastList(int n) {
  static CCastCtrl lists[2];
  return n >= 0 && n < 2 ? &lists[n] : nullptr;
}
