#include "chara/party/party_objects.h"

#include "chara/brain/brain.h"
#include "chara/party/story_playable.h"
#include "core/memory_allocator.h"

namespace {
// Defined in this order so that exit destroys them in reverse: the
// characters first, then their brains, then the allocator.
SeekAllocator g_partyWork;
CBrainPad g_partyBrains[kPartyCharacters];
CStoryPlayable g_partyCharacters[kPartyCharacters];
}  // namespace

CStoryPlayable* GetPartyCharacter(int i) { return i >= 0 && i < kPartyCharacters ? &g_partyCharacters[i] : nullptr; }
CBrainPad* GetPartyBrain(int i) { return i >= 0 && i < kPartyCharacters ? &g_partyBrains[i] : nullptr; }
SeekAllocator& GetPartyWorkAllocator() { return g_partyWork; }
