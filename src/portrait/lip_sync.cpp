#include "portrait/lip_sync.h"

void BindLipSyncData(LipSyncBinding* binding, const void* envData) {
  if (binding) binding->data = envData;
}
