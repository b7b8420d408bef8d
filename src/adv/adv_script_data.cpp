/*
 * Reads a scene's script tables and gathers its script texts from the text entries of a cat. Both
 * loaders drop their earlier results first, so a repeated call starts afresh. Script texts are
 * kept as pointers, not copies, so the cat must stay loaded while the package is used.
 */
#include "adv/adv_script_data.h"

#include "asset/cat_archive.h"
#include "asset/cat_format.h"
#include "base/log.h"

AdvScriptTables::AdvScriptTables() { Release(); }

void AdvScriptTables::Release() {
  for (int t = 0; t < AdvScript::kTableCount; ++t) {
    tables_[t].Release();
    pointers_[t] = nullptr;
  }
  count_ = 0;
}

int AdvScriptTables::Load(const CatSlot* cat) {
  Release();
  const int entries = CatFindFile(cat, kCatTextFiles, nullptr);
  for (int t = 0; t < AdvScript::kTableCount && t < entries; ++t) {
    std::int32_t size = 0;
    const char* name = nullptr;
    const auto* text = static_cast<const char*>(CatGetFile(cat, t, kCatTextFiles, &size, &name));
    if (text && size > 0 && !tables_[t].Parse(text, size))
      LOG_ERROR("adv", "script table %d (%s) cannot be read; it is left empty", t, name ? name : "?");
    // Set even when the entry is empty or fails to parse, so null means only that the cat has no
    // such entry.
    pointers_[t] = &tables_[t];
    count_ = t + 1;
  }
  return count_;
}

int AdvScriptPackageData::Collect(const CatSlot* cat) {
  Release();
  const int entries = CatFindFile(cat, kCatTextFiles, nullptr);
  for (int i = 0; i < entries; ++i) {
    std::int32_t size = 0;
    const char* name = nullptr;
    const auto* text = static_cast<const char*>(CatGetFile(cat, i, kCatTextFiles, &size, &name));
    data_.push_back(text);
    sizes_.push_back(text ? size : 0);
    names_.push_back(name);
  }
  // Taken after the loop, because push_back can move a vector's storage.
  package_.count = static_cast<int>(data_.size());
  package_.data = data_.data();
  package_.sizes = sizes_.data();
  package_.names = names_.data();
  return package_.count;
}

void AdvScriptPackageData::Release() {
  data_.clear();
  sizes_.clear();
  names_.clear();
  package_ = AdvScriptPackage{};
}
