// Loading a FaceRigModel from its data, its work buffers, the baked tail and
// the release of everything a model holds.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "portrait/facerig/facerig.h"
#include "portrait/facerig/facerig_anim.h"
#include "portrait/portrait_host.h"

namespace {

// Turns a block of model data into a ready FaceRigModel and later takes it apart again.
// LoadFaceRigModel checks the header, reserves the memory budget, has the model built, sets its
// depth values, sizes the work buffers and last fills them from the baked tail if there is one.
// The buffers are sets of slots, each with a map from layer number to slot, so parts with the same
// mesh record and key can share memory. The allocator and the tail reader must walk parts and
// slots by the same rules, and FreeFaceRigModel also has to cope with a model whose load stopped
// halfway.
constexpr int kMaxSlots = kFaceNoSlot;  // slot numbers are bytes of the layer maps

int VertexCount(const FaceRigModel* m, int record) {
  return record >= 0 && record < m->meshRecordCount ? m->meshRecords[record].vertexCount : 0;
}

// The mesh record of the first part entry of that layer; record 0 for a model
// without parts or for the virtual part. -1 when no entry has that layer.
int LayerMeshRecord(const FaceRigModel* m, int layer) {
  const int entries = FacePartEntryCount(m);
  if (entries == 0) return 0;
  for (int i = 0; i < entries; ++i)
    if (FacePartLayer(m, i) == layer) return FacePartMeshRecord(m, i);
  return -1;
}

// Returns false so that an allocation test can end in `|| NoMemory()` and set the error code in
// the same expression.
bool NoMemory() {
  FaceRigSetError(kFaceRigNoMemory);
  return false;
}

// The map is filled before the capacity test, so an empty set still answers lookups. If one of the
// two arrays cannot be allocated, the other stays in the set for FreeSet to release.
bool BeginSet(FaceBufferSet* set, int capacity, std::uint8_t unmapped) {
  std::memset(set->map, unmapped, sizeof set->map);
  set->slotCount = 0;
  if (capacity <= 0) return true;
  set->slots = static_cast<void**>(FaceRigAllocZeroed(capacity, sizeof(void*)));
  set->slotElements = static_cast<std::int32_t*>(FaceRigAllocZeroed(capacity, sizeof(std::int32_t)));
  return (set->slots && set->slotElements) || NoMemory();
}

// Adds a slot of `elements` elements of `bytes` each (no buffer for none).
bool AddSlot(FaceBufferSet* set, std::int64_t elements, std::size_t bytes) {
  // The slot is counted before its buffer exists, so an empty slot still takes up a number and
  // later slots keep theirs. The capacity is not checked here: the caller must have opened the set
  // with room for each slot it adds.
  const int s = set->slotCount++;
  if (elements > INT32_MAX) return NoMemory();
  set->slotElements[s] = static_cast<std::int32_t>(elements);
  if (elements <= 0) return true;
  set->slots[s] = FaceRigAllocZeroed(static_cast<std::size_t>(elements), bytes);
  return set->slots[s] != nullptr || NoMemory();
}

void FreeSet(FaceBufferSet* set) {
  if (set->slots)
    for (int s = 0; s < set->slotCount; ++s) FaceRigFree(set->slots[s]);
  FaceRigFree(set->slots);
  FaceRigFree(set->slotElements);
  set->slots = nullptr;
  set->slotElements = nullptr;
  set->slotCount = 0;
}

// Sets of parts sharing a slot when their mesh record and key match; `share`
// decides for a match (the sharing rule of set A differs by version).
template <typename KeyOf, typename Share, typename Skip>
bool BuildSharedSet(FaceRigModel* m, FaceBufferSet* set, std::size_t bytes, std::int64_t perVertex, KeyOf keyOf,
                    Share share, Skip skip) {
  const int entries = FacePartEntryCount(m);
  if (!BeginSet(set, entries, kFaceNoSlot)) return false;
  // Parallel to the set's slots: the mesh, key and layer that opened each one. Only entries below
  // slotCount are read, so they need no initial values.
  int slotMesh[kMaxSlots], slotKey[kMaxSlots], slotLayer[kMaxSlots];
  for (int i = 0; i < entries; ++i) {
    const int layer = FacePartLayer(m, i);
    // A skipped layer keeps kFaceNoSlot in the map and so has no buffer in this set.
    if (skip(layer)) continue;
    const int mesh = FacePartMeshRecord(m, i), key = keyOf(i);
    int slot = -1;
    // The first match wins, and `share` sees the layer that opened the slot, not those that joined
    // later. With a rule that always shares, the (mesh, key) pairs (2, 1), (2, 1), (2, 0) get
    // slots 0, 0, 1.
    for (int s = 0; s < set->slotCount && slot < 0; ++s)
      if (slotMesh[s] == mesh && slotKey[s] == key && share(mesh, key, layer, slotLayer[s])) slot = s;
    if (slot < 0) {
      // Slot numbers must stay below kFaceNoSlot, which marks an unmapped layer; the same limit
      // keeps the three local arrays in bounds.
      if (set->slotCount >= kMaxSlots) {
        FaceRigSetError(kFaceRigBadData);
        return false;
      }
      slot = set->slotCount;
      slotMesh[slot] = mesh;
      slotKey[slot] = key;
      slotLayer[slot] = layer;
      if (!AddSlot(set, static_cast<std::int64_t>(VertexCount(m, mesh)) * perVertex, bytes)) return false;
    }
    set->map[layer] = static_cast<std::uint8_t>(slot);
  }
  return true;
}

// The fixed slots of a model without parts: layer 0 (and any other) slot 0,
// layer 131 slot 1, layer 2 slot 2.
void MapFixedLayers(FaceBufferSet* set) {
  std::memset(set->map, 0, sizeof set->map);
  set->map[kFaceVirtualPartLayer] = 1;
  set->map[2] = 2;
}

// An unmapped layer needs no test of its own: kFaceNoSlot is never below slotCount, because these
// sets hold at most kMaxSlots slots. An empty slot also gives null.
void* SlotOfLayer(const FaceBufferSet& set, int layer) {
  if (layer < 0 || layer >= kFaceLayerMapSize) return nullptr;
  const int s = set.map[layer];
  return s < set.slotCount ? set.slots[s] : nullptr;
}

int SlotElementsOfLayer(const FaceBufferSet& set, int layer) {
  if (layer < 0 || layer >= kFaceLayerMapSize) return 0;
  const int s = set.map[layer];
  return s < set.slotCount ? set.slotElements[s] : 0;
}

// Reads the tail strictly forward as 32-bit words and swaps each one when the data has the other
// byte order. It does not own the bytes, which must outlive the reader.
class TailReader {
 public:
  TailReader(const std::uint8_t* data, std::size_t size, bool swap) : data_(data), size_(size), swap_(swap) {}
  bool Int(std::int32_t* v) { return Values(v, 1); }
  // count 32-bit values into out; false when the tail ends first.
  bool Values(void* out, std::int64_t count) {
    // pos_ never passes size_, so the subtraction cannot wrap, and dividing the rest by 4 avoids
    // multiplying a large count. A request that does not fit consumes nothing.
    if (count < 0 || static_cast<std::uint64_t>(count) > (size_ - pos_) / 4) return false;
    auto* bytes = static_cast<std::uint8_t*>(out);
    for (std::int64_t i = 0; i < count; ++i, pos_ += 4, bytes += 4) {
      std::uint32_t v;
      std::memcpy(&v, data_ + pos_, 4);
      if (swap_) v = SwapBytes32(v);
      std::memcpy(bytes, &v, 4);
    }
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool swap_;
};

// count values into a buffer of `capacity` values; false when they do not fit.
bool TailInto(TailReader& in, void* buffer, std::int64_t count, std::int64_t capacity) {
  // Must come before the null test, since AddSlot leaves empty slots without a buffer.
  if (count == 0) return true;
  if (!buffer || count > capacity) return false;
  return in.Values(buffer, count);
}

// The order of reads is the layout of the tail: grey map size, set B for layers 0 and 2, set D,
// set C, then a counted list of further set B slots. There are no markers between the blocks, so a
// wrong count in one shifts all that follow.
bool ReadTail(TailReader& in, FaceRigModel* m, int version) {
  if (!in.Int(&m->greyMapWidth) || !in.Int(&m->greyMapHeight)) return false;
  for (int layer : {0, 2}) {
    // A layer that no entry uses has record -1, which counts as zero vertices, so nothing is read
    // for it.
    const int count = VertexCount(m, LayerMeshRecord(m, layer));
    if (!TailInto(in, SlotOfLayer(m->setB, layer), count, SlotElementsOfLayer(m->setB, layer))) return false;
  }
  const int entries = FacePartEntryCount(m);
  bool filled[kMaxSlots] = {};
  for (int i = 0; i < entries; ++i) {
    const int layer = FacePartLayer(m, i), s = m->setA.map[layer];
    // Shared slots are stored once, at the first entry that uses them. Set A's map serves here
    // because set D is built with the same slots.
    if (s == kFaceNoSlot || s >= m->setD.slotCount || filled[s]) continue;
    filled[s] = true;
    // One pair per expression and vertex, two values per pair: 10 expressions on 400 vertices take
    // 4000 pairs, or 8000 values. slotElements also counts pairs and is doubled below for the same
    // reason.
    const std::int64_t pairs = static_cast<std::int64_t>(m->expressionCount) * VertexCount(m, FacePartMeshRecord(m, i));
    if (!TailInto(in, m->setD.slots[s], 2 * pairs, 2 * static_cast<std::int64_t>(m->setD.slotElements[s])))
      return false;
  }
  std::memset(filled, 0, sizeof filled);
  // Follows the split in AllocFaceWorkBuffers: before version 37 set C has one slot per mesh
  // record, from 37 on its slots are shared by key.
  if (version < 37) {
    for (int r = 0; r < m->meshRecordCount && r < m->setC.slotCount; ++r)
      if (!TailInto(in, m->setC.slots[r], VertexCount(m, r), m->setC.slotElements[r])) return false;
  } else {
    for (int i = 0; i < entries; ++i) {
      const int s = m->setC.map[FacePartLayer(m, i)];
      if (s == kFaceNoSlot || s >= m->setC.slotCount || filled[s]) continue;
      filled[s] = true;
      if (!TailInto(in, m->setC.slots[s], VertexCount(m, FacePartMeshRecord(m, i)), m->setC.slotElements[s]))
        return false;
    }
  }
  std::int32_t k;
  if (!in.Int(&k) || k < 0) return false;
  // Each round uses up at least the slot number, so an oversized count ends in a failed read when
  // the tail runs out.
  for (std::int32_t j = 0; j < k; ++j) {
    std::int32_t s;
    if (!in.Int(&s) || s < 0 || s >= m->setB.slotCount) return false;
    for (int i = 0; i < entries; ++i) {
      if (m->setB.map[FacePartLayer(m, i)] != s) continue;
      if (!TailInto(in, m->setB.slots[s], VertexCount(m, FacePartMeshRecord(m, i)), m->setB.slotElements[s]))
        return false;
      // One entry is enough, as entries that share a slot also share the mesh record and so the
      // vertex count.
      break;
    }
  }
  return true;
}

std::uint32_t ReadHeaderWord(const std::uint8_t* data, std::size_t offset, bool swap) {
  std::uint32_t v;
  std::memcpy(&v, data + offset, 4);
  return swap ? SwapBytes32(v) : v;
}

}  // namespace

// ---- part lookups ----

int FacePartEntryCount(const FaceRigModel* m) { return m->partCount > 0 ? m->partCount + 1 : 0; }

// Entry partCount is the virtual part, one past the real ones: with 5 parts, i = 5 gives
// kFaceVirtualPartLayer and i = 6 gives -1.
int FacePartLayer(const FaceRigModel* m, int i) {
  if (i >= 0 && i < m->partCount) return m->parts[i].layer;
  return i == m->partCount ? kFaceVirtualPartLayer : -1;
}

// The virtual part and a record number past the end both fall back to record 0.
int FacePartMeshRecord(const FaceRigModel* m, int i) {
  if (i < 0 || i >= m->partCount) return 0;
  const int r = m->parts[i].meshRecord;
  return r < m->meshRecordCount ? r : 0;
}

// The virtual part counts as group 1 on record 0, so in set A it can share a slot with real parts
// of that record and group.
int FacePartKeyA(const FaceRigModel* m, int i) {
  if (i >= 0 && i < m->partCount) return m->parts[i].group;
  return i == m->partCount ? 1 : -1;
}

int FacePartKeyB(const FaceRigModel* m, int i) {
  if (i >= 0 && i < m->partCount) return m->parts[i].depthKey;
  return i == m->partCount ? 0 : -1;
}

int FacePartKeyC(const FaceRigModel* m, int i) {
  if (i >= 0 && i < m->partCount) return m->parts[i].torsoKey;
  return i == m->partCount ? 0 : -1;
}

FacePoint* FaceLayerDeltas(const FaceRigModel* m, int layer, int* slot) {
  int s = -1;
  if (layer >= 0 && layer < kFaceLayerMapSize) {
    if (FacePartEntryCount(m) == 0)
      s = layer == 2 ? 2 : layer == kFaceVirtualPartLayer ? 1 : 0;
    else if (m->setA.map[layer] != kFaceNoSlot)
      s = m->setA.map[layer];
  }
  // Set D can have fewer slots than the number chosen above, as a model without parts gets
  // workCount slots and not a fixed three.
  if (s >= m->setD.slotCount) s = -1;
  if (slot) *slot = s;
  return s >= 0 ? static_cast<FacePoint*>(m->setD.slots[s]) : nullptr;
}

// Set D's own element counts are vertices times expressions, so the plain vertex count comes from
// set A, or from record 0 for a model without parts.
int FaceDeltaSlotVertices(const FaceRigModel* m, int s) {
  if (s < 0 || s >= m->setD.slotCount) return 0;
  if (FacePartEntryCount(m) == 0) return VertexCount(m, 0);
  return s < m->setA.slotCount ? m->setA.slotElements[s] : 0;
}

// The indices still belong to the mesh record, so the caller must not free them. A layer without
// an entry gives null and a count of 0.
const std::uint16_t* FaceLayerTriangles(const FaceRigModel* m, int layer, int* indexCount) {
  const int r = LayerMeshRecord(m, layer);
  if (r < 0 || r >= m->meshRecordCount) {
    if (indexCount) *indexCount = 0;
    return nullptr;
  }
  if (indexCount) *indexCount = m->meshRecords[r].indexCount;
  return m->meshRecords[r].indices;
}

// ---- work buffers ----

int AllocFaceWorkBuffers(FaceRigModel* m, int version) {
  const FaceGrid& grid = GetFaceGrid();
  // A grid has one more vertex than cells in each direction: 10 columns by 12 rows make 11 * 13 =
  // 143.
  const std::int64_t gridVertices = static_cast<std::int64_t>(grid.columns + 1) * (grid.rows + 1);
  const std::int64_t n = m->expressionCount;
  const bool withParts = FacePartEntryCount(m) > 0;
  // The helpers set the error code; allocations made here set it through oom.
  auto fail = [] { return -1; };
  auto oom = [] {
    FaceRigSetError(kFaceRigNoMemory);
    return -1;
  };

  int largest = 0;
  // One scratch buffer serves all records, so it takes the size of the largest.
  for (int r = 0; r < m->meshRecordCount; ++r) largest = std::max(largest, VertexCount(m, r));
  m->scratchElements = largest;
  if (largest && !(m->scratch = static_cast<float*>(FaceRigAllocZeroed(largest, 3 * sizeof(float))))) return oom();

  // Set A, and set D with the same slots.
  auto shareA = [version](int mesh, int key, int layer, int slotLayer) {
    // Below version 23 matching parts always share. From 23 on, parts with record 0 and key 0 get
    // a slot each, and from 35 on they share again unless layer 0 is involved: layers 0, 5 and 7
    // then get slots 0, 1 and 1.
    return version < 23 || mesh != 0 || key != 0 || (version >= 35 && layer != 0 && slotLayer != 0);
  };
  auto skipA = [version](int layer) { return version <= 32 && layer == 1; };
  auto never = [](int) { return false; };
  auto always = [](int, int, int, int) { return true; };
  if (withParts) {
    if (!BuildSharedSet(
            m, &m->setA, 3 * sizeof(float), 1, [m](int i) { return FacePartKeyA(m, i); }, shareA, skipA))
      return fail();
  } else {
    if (!BeginSet(&m->setA, 3, 0)) return fail();
    MapFixedLayers(&m->setA);
    for (int s = 0; s < 3; ++s)
      if (!AddSlot(&m->setA, gridVertices, 3 * sizeof(float))) return fail();
  }
  // Borrowed from the set, as are the two set B pointers below: FreeSet releases the memory, so
  // these must not be freed on their own.
  m->setALayer0 = static_cast<float*>(SlotOfLayer(m->setA, 0));

  // Set B.
  if (withParts) {
    if (!BuildSharedSet(
            m, &m->setB, sizeof(float), 1, [m](int i) { return FacePartKeyB(m, i); }, always, never))
      return fail();
  } else {
    if (!BeginSet(&m->setB, 3, 0)) return fail();
    MapFixedLayers(&m->setB);
    for (int s = 0; s < 3; ++s)
      if (!AddSlot(&m->setB, s == 1 ? 0 : gridVertices, sizeof(float))) return fail();
  }
  m->setBLayer0 = static_cast<float*>(SlotOfLayer(m->setB, 0));
  m->setBLayer2 = static_cast<float*>(SlotOfLayer(m->setB, 2));

  // Set C.
  if (withParts && version >= 37) {
    if (!BuildSharedSet(
            m, &m->setC, sizeof(float), 1, [m](int i) { return FacePartKeyC(m, i); }, always, never))
      return fail();
  } else {
    // In this layout the slot number is the mesh record number, so the record count itself has to
    // fit the byte map.
    if (m->meshRecordCount > kMaxSlots) {
      FaceRigSetError(kFaceRigBadData);
      return -1;
    }
    if (!BeginSet(&m->setC, m->meshRecordCount, 0)) return fail();
    for (int i = 0; i < FacePartEntryCount(m); ++i)
      m->setC.map[FacePartLayer(m, i)] = static_cast<std::uint8_t>(FacePartMeshRecord(m, i));
    for (int r = 0; r < m->meshRecordCount; ++r)
      if (!AddSlot(&m->setC, VertexCount(m, r), sizeof(float))) return fail();
  }

  if (n && !(m->currentWeights = static_cast<float*>(FaceRigAllocZeroed(n, sizeof(float))))) return oom();

  // Set D: the slots of set A, or the work count's slots of mesh record 0.
  // Its size grows with slots x vertices x expressions, none of which the
  // data backs with bytes of its own: the total is bounded before any of its
  // slots is allocated.
  const int dSlots = withParts ? m->setA.slotCount : m->workCount;
  constexpr std::int64_t kPairBytes = 2 * sizeof(float);
  std::int64_t deltaPairs = 0;
  for (int s = 0; s < dSlots; ++s) {
    const std::int64_t vertices = withParts ? m->setA.slotElements[s] : VertexCount(m, 0);
    deltaPairs += vertices * n;  // both factors below 2^31, the sum checked each step
    // The limit is divided instead of the sum multiplied, which keeps the test free of overflow.
    // For scale, 40 slots of 5000 vertices with 60 expressions make 12,000,000 pairs, or
    // 96,000,000 bytes.
    if (deltaPairs > kFaceMaxDeltaBytes / kPairBytes) {
      FaceRigSetError(kFaceRigBadData);
      return -1;
    }
  }
  if (!BeginSet(&m->setD, dSlots, 0)) return fail();
  // With set A's map copied, a layer has the same slot number in both sets.
  std::memcpy(m->setD.map, m->setA.map, sizeof m->setD.map);
  for (int s = 0; s < dSlots; ++s) {
    const std::int64_t vertices = withParts ? m->setA.slotElements[s] : VertexCount(m, 0);
    if (!AddSlot(&m->setD, vertices * n, 2 * sizeof(float))) return fail();
  }

  // Set E, by layer number.
  const int eCount = std::max(m->highestLayer + 1, 3);
  m->setE = static_cast<FacePoint**>(FaceRigAllocZeroed(eCount, sizeof(FacePoint*)));
  m->setEElements = static_cast<std::int32_t*>(FaceRigAllocZeroed(eCount, sizeof(std::int32_t)));
  if (!m->setE || !m->setEElements) return oom();
  // Set only once both arrays exist, because the release loop uses this count to index setE.
  m->setECount = eCount;
  auto addE = [m](int layer, std::int64_t elements) {
    FaceRigFree(m->setE[layer]);  // a second part of the same layer replaces the first
    m->setE[layer] = nullptr;
    m->setEElements[layer] = 0;
    if (elements <= 0) return true;
    if (elements > INT32_MAX) return false;
    m->setE[layer] = static_cast<FacePoint*>(FaceRigAllocZeroed(elements, sizeof(FacePoint)));
    if (!m->setE[layer]) return false;
    m->setEElements[layer] = static_cast<std::int32_t>(elements);
    return true;
  };
  if (withParts) {
    // Runs over the real parts only, so the virtual part gets no set E buffer.
    for (int i = 0; i < m->partCount; ++i)
      if (!addE(m->parts[i].layer, VertexCount(m, FacePartMeshRecord(m, i)))) return oom();
  } else {
    if (!addE(0, gridVertices) || !addE(2, gridVertices)) return oom();
  }
  m->layerMeshes = static_cast<HostMesh**>(FaceRigAllocZeroed(eCount, sizeof(HostMesh*)));
  if (!m->layerMeshes) return oom();
  return 1;
}

int FaceRigReadBakedTail(const std::uint8_t* tail, std::size_t size, FaceRigModel* m, int swap, int version) {
  TailReader in(tail, size, swap != 0);
  if (!ReadTail(in, m, version)) {
    FaceRigSetError(kFaceRigBadData);
    return 0;
  }
  return 1;
}

// ---- loading ----

FaceRigModel* LoadFaceRigModel(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (!bytes || size < kFaceModelVersionOffset + 16) {
    FaceRigSetError(kFaceRigBadData);
    return nullptr;
  }
  std::uint32_t magic;
  std::memcpy(&magic, bytes, 4);
  // Any other magic is first taken for the opposite byte order; the next test rejects it if
  // swapping does not give the expected value.
  const bool swap = magic != kFaceModelMagic;
  if (swap && SwapBytes32(magic) != kFaceModelMagic) {
    FaceRigSetError(kFaceRigBadData);
    return nullptr;
  }
  const auto version = static_cast<std::int32_t>(ReadHeaderWord(bytes, kFaceModelVersionOffset, swap));
  if (version < 0 || version > kFaceModelNewestVersion || (version >= 25 && size < kFaceModelBudgetSizeOffset + 16)) {
    FaceRigSetError(kFaceRigBadData);
    return nullptr;
  }
  std::int32_t budget = 0, budgetedSize = 0;
  if (version >= 25) {
    budget = static_cast<std::int32_t>(ReadHeaderWord(bytes, kFaceModelBudgetOffset, swap));
    budgetedSize = static_cast<std::int32_t>(ReadHeaderWord(bytes, kFaceModelBudgetSizeOffset, swap));
    if (budget < 0 || budgetedSize < 0 || (budget && budgetedSize && FaceRigCorrectBudget(&budget, budgetedSize) < 0)) {
      FaceRigSetError(kFaceRigBadData);
      return nullptr;
    }
    // The budget is reserved before the model is allocated. Until it is stored in m->budget a
    // failure has to hand it back by hand; after that FreeFaceRigModel does so.
    if (FaceRigCountMemory(budget) == -1) {
      FaceRigSetError(kFaceRigNoMemory);
      return nullptr;
    }
  }
  auto* m = static_cast<FaceRigModel*>(FaceRigAllocZeroed(1, sizeof(FaceRigModel)));
  if (!m) {
    if (budget) FaceRigCountMemory(-budget);
    FaceRigSetError(kFaceRigNoMemory);
    return nullptr;
  }
  m->sharedScratch = version >= 25 ? 1 : 0;
  m->budget = budget;
  m->budgetedSize = budgetedSize;
  std::uint32_t baked = 0;
  // The code is read before the release and set again after it, so that clean-up cannot change
  // what the caller sees. A failure that left no code is reported as out of memory.
  auto failed = [m] {
    const std::int32_t code = FaceRigGetError();
    FreeFaceRigModel(m);
    FaceRigSetError(code ? code : kFaceRigNoMemory);
    return nullptr;
  };
  if (!BuildFaceRigModel(bytes, size, m, &baked)) return failed();
  if (m->meshRecordCount == 0 && BuildDefaultMeshRecord(m) != 1) return failed();

  // Scales a difference of 0.19 to a depth of 0.7, so 0.095 gives 0.35 and a pivot of -0.35. A
  // depth section, if present, replaces both values on the next lines.
  const float x = (m->rig.tail[0] - m->rig.tail[2]) / 0.19f * 0.7f;
  FaceRigSetDepth(m, x, -x);
  if (m->hasDepthSection) FaceRigSetDepth(m, m->sectionDepthRange, m->sectionPivotDepth);
  if (version < 38) FaceRigSetDepthShift(m, m->hasDepthSection ? m->sectionDepthRange : 0.0f);
  if (version >= 39) FaceRigSetDepthMidpoint(m, m->sectionDepthMidpoint);

  // Has to follow the build, whose mesh records, parts and expression count give the sizes, and to
  // precede the tail, which is read into these buffers.
  if (AllocFaceWorkBuffers(m, version) != 1) return failed();
  m->bakedTailOffset = baked;
  if (baked && !FaceRigReadBakedTail(bytes + baked, size - baked, m, swap, version)) return failed();
  return m;
}

// ---- release ----

void FreeFaceRigModel(FaceRigModel* m) {
  // The model was allocated zeroed, so whatever a failed load never reached is still null or zero
  // here. Arrays that hold further pointers are tested before their elements are walked.
  if (!m) return;
  // The switchable slots show meshes owned elsewhere (defaults or extra layers).
  for (HostMesh*& mesh : m->variantTable) mesh = nullptr;
  if (m->budget) FaceRigCountMemory(-m->budget);
  FaceRigFreeAnimState(m);

  for (int i = 0; i < m->setECount; ++i) FaceRigFree(m->setE[i]);
  FaceRigFree(m->setE);
  FaceRigFree(m->setEElements);
  FaceRenderHost* host = FaceRigGetHost();
  if (m->layerMeshes)
    for (int i = 0; i < m->setECount; ++i) HostFreeMesh(host, m->layerMeshes[i]);
  for (HostMesh* mesh : m->variantDefaults) HostFreeMesh(host, mesh);
  for (HostMesh* mesh : m->setupMeshes) HostFreeMesh(host, mesh);
  FaceRigFree(m->slotMatrices);
  FaceRigFree(m->slotValues);
  FaceRigFree(m->slotDrawn);
  for (float* values : m->expressionArrays) FaceRigFree(values);
  if (m->extraLayerMeshes) {
    for (int k = 0; k < m->extraLayerCount; ++k) HostFreeMesh(host, m->extraLayerMeshes[k]);
    FaceRigFree(m->extraLayerMeshes);
  }
  if (m->meshRecords) {
    for (int r = 0; r < m->meshRecordCount; ++r) {
      FaceMeshRecord& record = m->meshRecords[r];
      FaceRigFree(record.vertices);
      FaceRigFree(record.vertexMap);
      FaceRigFree(record.indices);
      for (float* control : record.control) FaceRigFree(control);
      FaceRigFree(record.columnLookup);
      FaceRigFree(record.rowLookup);
    }
    FaceRigFree(m->meshRecords);
  }
  for (FaceAuxMesh& aux : m->auxMeshes) {
    FaceRigFree(aux.arrayA);
    FaceRigFree(aux.arrayB);
    for (float* array : aux.arraysD) FaceRigFree(array);
  }
  for (std::int32_t*& list : m->drawLists) FaceRigFree(list);
  FaceRigFree(m->scratchA1);
  FaceRigFree(m->scratchA2);
  FaceRigFree(m->scratchB);

  FaceRigFree(m->scratch);
  FaceRigFree(m->parts);
  // Only the pointer array is left by now; its meshes went back to the host above.
  FaceRigFree(m->layerMeshes);
  FreeSet(&m->setA);
  FreeSet(&m->setC);
  FreeSet(&m->setD);
  FaceRigFree(m->currentWeights);
  FreeSet(&m->setB);
  FaceRigFree(m->expressions);
  if (m->byteBlocks) {
    for (int i = 0; i < m->byteBlockCount; ++i) FaceRigFree(m->byteBlocks[i]);
    FaceRigFree(m->byteBlocks);
  }
  FaceRigFree(m->poses);
  FaceRigFree(m->layers);
  FaceRigFree(m->layerStates);
  FaceRigFree(m->extraLayers);
  FaceRigFree(m->extraLayerFlags);
  FaceRigFree(m->extraTextures);
  FaceRigFree(m->extraStates);
  if (m->presets) {
    for (int i = 0; i < m->presetCount; ++i) {
      for (std::uint32_t* array : m->presets[i].arrays1) FaceRigFree(array);
      for (std::uint32_t* array : m->presets[i].arrays2) FaceRigFree(array);
    }
    FaceRigFree(m->presets);
  }
  // Comes last, since each step above reaches its memory through m.
  FaceRigFree(m);
}
