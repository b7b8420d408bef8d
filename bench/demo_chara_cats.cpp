/*
 * Reads character archives from disk and turns each into a bound cat slot. The constructor
 * prepares the pool and memory area that Load draws on; Load keeps the file's bytes, fills a slot
 * from them and binds it, and LoadPlayer does this for one player's set.
 */
#include "demo_chara_cats.h"

#include <fstream>
#include <iterator>

#include "core/memory_area.h"
#include "lib/cat_memory_load.h"

namespace bench_chara {

namespace {

#ifdef GAME_BENCH_DEMO_DATA
const char* const kDemoData = GAME_BENCH_DEMO_DATA;
#else
const char* const kDemoData = "";
#endif

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

DemoCharaCats::DemoCharaCats(const char* areaName) : areaName_(areaName) {
  pool_.MakeBuff(8);
  area_ = CreateArea(areaName, 0x1000000, 0, 0x1000000, 0);
}

DemoCharaCats::~DemoCharaCats() {
  // The slots go first, because their cats were loaded into the area destroyed next.
  pool_.ReleaseAll();
  GetMemoryAreaManager().DestroyArea(areaName_.c_str());
}

const CatSlot* DemoCharaCats::Load(const char* name, const char* file) {
  // The bytes stay in images_ for the object's lifetime, and growing the outer vector moves the
  // inner ones without moving their buffers.
  images_.push_back(ReadFile(std::string(kDemoData) + "/data/chara/" + file));
  CatSlot* slot = pool_.GetCat(name);
  const std::vector<std::uint8_t>& image = images_.back();
  // A file that cannot be opened reads as empty and stops here, before the load; binding is tried
  // only after a successful load.
  if (image.empty() || !CatLoadFromMemory(name, slot, area_, image.data(), image.size()) || !CatBind(slot))
    return nullptr;
  return slot;
}

bool DemoCharaCats::LoadPlayer(CharaArchives* out) {
  out->main = Load("MAIN", "n00_main.cat");
  out->headParts = Load("HEADPARTS", "n00_h0.cat");
  out->motion = Load("MOTION", "n00_cmn.cat");
  out->mainModel = Load("MAINMDL", "n00_cos.cat");
  out->weapon = Load("EQWEAPON", "n00_wp.cat");
  // All five loads are tried before this check, so after a failure the null fields show which ones
  // failed.
  return out->main && out->headParts && out->motion && out->mainModel && out->weapon;
}

}  // namespace bench_chara
