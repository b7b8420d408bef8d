#pragma once
// The party's fixed objects, built before the game runs and kept until exit:
// its four characters, their four pad brains and the work-memory allocator
// the characters' models are placed with. Character i goes with roster
// record i, brain i with party slot i.
class CBrainPad;
class CStoryPlayable;
class SeekAllocator;

constexpr int kPartyCharacters = 4;

// Null outside 0..3.
CStoryPlayable* GetPartyCharacter(int i);
CBrainPad* GetPartyBrain(int i);
SeekAllocator& GetPartyWorkAllocator();
