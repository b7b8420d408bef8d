#pragma once
// The effect cat pool: the cats of the effect host's sets, loaded through the
// load queue into the host's named area. Registering hands the host (in the
// drawing layer) the hooks through which it loads and reads its sets.
class CCatAsset;

CCatAsset& GetEffectCatPool();
void ReleaseEffectCat(const char* name);
void RegisterEffectSetHooks();
