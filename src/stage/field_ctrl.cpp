#include "stage/field_ctrl.h"

#include <cstring>

int FieldPassKindOfName(const char* name) {
  if (!name) return kFieldPassBackground;
  if (std::strstr(name, "_B")) return kFieldPassBackground;
  if (std::strstr(name, "_N")) return kFieldPassNormal;
  if (std::strstr(name, "_A")) return kFieldPassTranslucent;
  return kFieldPassBackground;
}

void CField::Init() {
  passKind_ = kFieldPassBackground;
  scrollPhase_ = 0.0f;
  workBlock_ = nullptr;
  CCast::Init();
  SetKind(kCastField);
  ClearStateBit(kCastBuildsMatrix);
  for (int& m : meshes_) m = -1;
}
