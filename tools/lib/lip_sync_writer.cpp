/*
 * Turns the waves of a sound sheet into mouth envelopes. The registered generator looks up the
 * wave of each named cue, reduces it to one channel, has it cut into windows of about 10 ms with
 * loudness and mouth shape packed into a byte per window, then puts the header in front. The
 * cutting and the header get the same rate, so the two must change together.
 */
#include "lib/lip_sync_writer.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "lib/demo_manifest.h"
#include "lib/sound_bank_writer.h"

namespace {
constexpr int kEnvelopeRate = 100;  // one byte per 10 ms
}

Bytes WriteLipSyncEnvelope(std::uint32_t byteRate, const std::vector<std::uint8_t>& envelope) {
  Bytes b;
  const auto size = static_cast<std::uint32_t>(envelope.size());
  PutBytes(b, "RIFF", 4);
  // The RIFF size leaves out the first 8 of the 44 header bytes, so 200 envelope bytes give 236.
  PutU32(b, 36 + size);
  PutBytes(b, "WAVEfmt ", 8);
  PutU32(b, 16);
  PutU32(b, 1 | 1u << 16);  // format 1, one channel
  PutU32(b, byteRate);      // samples a second
  PutU32(b, byteRate);      // byte rate
  PutU32(b, 1 | 8u << 16);  // block align 1, 8 bits
  PutBytes(b, "data", 4);
  PutU32(b, size);
  PutBytes(b, envelope.data(), envelope.size());
  return b;
}

std::vector<std::uint8_t> EnvelopeFromSamples(const std::vector<float>& samples, int sampleRate, int byteRate) {
  if (sampleRate <= 0 || byteRate <= 0) throw std::runtime_error("envelope needs positive rates");
  // Integer division drops the remainder: 22050 at 100 bytes a second gives 220 samples. The
  // minimum of 1 avoids a division by zero below when byteRate exceeds sampleRate.
  const std::size_t window = std::max<std::size_t>(1, static_cast<std::size_t>(sampleRate / byteRate));
  // Rounding up gives a short tail its own byte and leaves no window empty, so the mean below
  // never divides by zero.
  const std::size_t count = (samples.size() + window - 1) / window;
  std::vector<float> loud(count, 0.0f);
  std::vector<int> crossings(count, 0);
  float loudest = 0.0f;
  for (std::size_t w = 0; w < count; ++w) {
    double sum = 0.0;
    const std::size_t from = w * window, to = std::min(samples.size(), from + window);
    for (std::size_t i = from; i < to; ++i) {
      sum += static_cast<double>(samples[i]) * samples[i];
      if (i > from && (samples[i] < 0.0f) != (samples[i - 1] < 0.0f)) ++crossings[w];
    }
    loud[w] = static_cast<float>(std::sqrt(sum / static_cast<double>(to - from)));
    loudest = std::max(loudest, loud[w]);
  }
  // The pitch of a window (its zero crossings) picks the shape, in three
  // bands between the lowest and highest pitch of the audible windows: low
  // opens the mouth (0), middle rounds it (1), high narrows it (2).
  int lowest = 0, highest = 0;
  bool any = false;
  for (std::size_t w = 0; w < count; ++w) {
    // Windows under a tenth of the loudest are left out, so that faint noise cannot stretch the
    // pitch range.
    if (loud[w] < loudest * 0.1f) continue;
    lowest = any ? std::min(lowest, crossings[w]) : crossings[w];
    highest = any ? std::max(highest, crossings[w]) : crossings[w];
    any = true;
  }
  std::vector<std::uint8_t> out(count);
  for (std::size_t w = 0; w < count; ++w) {
    const int level = loudest > 0.0f ? static_cast<int>(std::lround(loud[w] / loudest * 255.0f)) : 0;
    int shape = 0;
    // With lowest 2 and highest 10, 4 crossings give 6 / 9 = 0, 5 give 9 / 9 = 1 and 8 give 18 / 9
    // = 2. Quiet windows, or a range of one pitch, keep shape 0.
    if (any && highest > lowest && loud[w] >= loudest * 0.1f)
      shape = std::min(2, (crossings[w] - lowest) * 3 / (highest - lowest + 1));
    // The shape replaces the two low bits of the level: 130 with shape 1 becomes 129.
    out[w] = static_cast<std::uint8_t>((level & 0xFC) | shape);
  }
  return out;
}

void RegisterLipSyncDemoGenerators() {
  RegisterDemoGenerator("lipsync-env", [](const std::string&, const GeneratorCall& call) {
    if (call.args.size() < 2) throw std::runtime_error("lipsync-env needs a sheet and at least one cue");
    std::ifstream in(call.sourceDir + "/" + call.args[0], std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + call.args[0]);
    std::ostringstream text;
    text << in.rdbuf();
    const SheetSource sheet = ParseSheetSource(text.str());
    std::vector<std::pair<std::string, Bytes>> files;
    for (std::size_t a = 1; a < call.args.size(); ++a) {
      const std::string& cue = call.args[a];
      auto it = std::find_if(sheet.cues.begin(), sheet.cues.end(), [&](const CueDesc& c) { return c.name == cue; });
      if (it == sheet.cues.end()) throw std::runtime_error("no cue " + cue + " in " + call.args[0]);
      const WaveDesc& wave = sheet.waves.at(static_cast<std::size_t>(it->wave));
      std::vector<float> mono(wave.samples.size() / static_cast<std::size_t>(std::max(wave.channels, 1)));
      // Takes the first sample of every interleaved frame, so other channels are ignored, not
      // mixed in.
      for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = wave.samples[i * static_cast<std::size_t>(wave.channels)];
      files.emplace_back(cue + ".env",
                         WriteLipSyncEnvelope(kEnvelopeRate, EnvelopeFromSamples(mono, wave.rate, kEnvelopeRate)));
    }
    return files;
  });
}
