/*
 * Holds one atomic callback and forwards each lookup to it, answering null without a callback or a
 * key.
 */
#include "adv/text_lookup.h"

#include <atomic>

namespace {
std::atomic<TextByKeySource> g_source{nullptr};
}  // namespace

void SetTextByKeySource(TextByKeySource source) { g_source.store(source); }

const char* TextByKey(const char* key, int occurrence) {
  const TextByKeySource source = g_source.load();
  return source && key ? source(key, occurrence) : nullptr;
}
