#pragma once
// Loads a cat image held in memory into a slot the way the loader does from a file
// (header, then each section into memory of the slot's area, in type order). For
// tests, fuzzers and benchmarks. False when any part is refused.
#include <cstddef>

#include "asset/cat_archive.h"

bool CatLoadFromMemory(const char* path, CatSlot* slot, MemoryArea* area, const void* image, std::size_t size);
