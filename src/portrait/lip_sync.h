#pragma once
// The lip-sync registry's binding of a voice line's ".env" envelope to a
// portrait. The registry and the envelope reader are not built yet: a binding
// only keeps the data it was given.
struct LipSyncBinding {
  const void* data;
};

void BindLipSyncData(LipSyncBinding* binding, const void* envData);
