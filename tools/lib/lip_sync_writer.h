#pragma once
// Writer of the ".env" mouth envelopes of voice lines: a 44-byte header laid
// out as a canonical WAVE header (byte rate at 28, data size at 40), then one
// byte per sample whose value is the loudness and whose low two bits are the
// mouth shape (0, 1, 2).
#include <cstdint>
#include <string>
#include <vector>

#include "lib/byte_writer.h"

// The whole file around the envelope bytes.
Bytes WriteLipSyncEnvelope(std::uint32_t byteRate, const std::vector<std::uint8_t>& envelope);

// The envelope of mono samples (-1..1) at `sampleRate`, `byteRate` bytes a
// second: the loudness of each window relative to the loudest, and a shape
// from how often the signal crosses zero in it (a rough open/round/narrow).
std::vector<std::uint8_t> EnvelopeFromSamples(const std::vector<float>& samples, int sampleRate, int byteRate);

// Registers "lipsync-env <sheet.txt> <cue> ...": one "<cue>.env" per named cue
// of a sound sheet source, from the wave the cue plays.
void RegisterLipSyncDemoGenerators();
