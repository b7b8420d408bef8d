#pragma once
// Layouts of the sound data files, shared by the readers here and the writers in
// tools/lib. All fields little-endian.
//
// "ACF": a 16-byte outer header (category count at +4) followed by the engine's
//   settings block (SettingsHeader).
// "ACB": four words (sound-bank offset and size, in-memory wave-bank offset and
//   size; a wave-bank size of 0 means the waves stream from the sheet's "AWB").
// Sound bank: SoundBankHeader, then cueCount CueRecords. Each cue plays one wave
//   of the wave bank that belongs to the same sheet.
// Wave bank (in memory or the whole "AWB" file): WaveBankHeader, then waveCount
//   WaveRecords; a wave's bytes lie at its offset from the start of the bank.
#include <cstddef>
#include <cstdint>

namespace audio_format {

constexpr std::uint32_t FourCc(char a, char b, char c, char d) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}

constexpr std::uint32_t kSettingsMagic = FourCc('S', 'C', 'F', 'G');
constexpr std::uint32_t kSoundBankMagic = FourCc('S', 'B', 'N', 'K');
constexpr std::uint32_t kWaveBankMagic = FourCc('W', 'B', 'N', 'K');
constexpr std::uint32_t kFormatVersion = 1;

constexpr int kMaxCategories = 64;
constexpr int kMaxCues = 8192;
constexpr int kMaxWaves = 8192;
constexpr int kCueNameSize = 32;

struct AcfHeader {
  std::uint32_t reserved0;
  std::int32_t categoryCount;
  std::uint32_t reserved1[2];
};
static_assert(sizeof(AcfHeader) == 16);

struct SettingsHeader {
  std::uint32_t magic;
  std::uint32_t version;
  std::uint32_t categoryCount;
  std::uint32_t reserved;
};
static_assert(sizeof(SettingsHeader) == 16);

struct AcbHeader {
  std::uint32_t soundBankOffset;
  std::uint32_t soundBankSize;
  std::uint32_t waveBankOffset;
  std::uint32_t waveBankSize;  // 0: streamed from the "AWB" file
};
static_assert(sizeof(AcbHeader) == 16);

struct SoundBankHeader {
  std::uint32_t magic;
  std::uint32_t version;
  std::uint32_t cueCount;
  std::uint32_t reserved;
};
static_assert(sizeof(SoundBankHeader) == 16);

enum CueFlags : std::uint8_t { kCueLoop = 1 };

struct CueRecord {
  char name[kCueNameSize];  // terminated within the field
  std::uint16_t wave;       // index in the sheet's wave bank
  std::uint8_t category;
  std::uint8_t flags;  // CueFlags
  float volume;        // the cue's "Volume" variable at start, percent
  float releaseMs;     // authored release: the fade a normal stop plays
  std::uint32_t reserved;
};
static_assert(sizeof(CueRecord) == 48);
static_assert(offsetof(CueRecord, wave) == 32 && offsetof(CueRecord, volume) == 36);

struct WaveBankHeader {
  std::uint32_t magic;
  std::uint32_t version;
  std::uint32_t waveCount;
  std::uint32_t reserved;
};
static_assert(sizeof(WaveBankHeader) == 16);

enum WaveCodec : std::uint8_t { kCodecPcm16 = 0, kCodecVorbis = 1 };

struct WaveRecord {
  std::uint8_t codec;     // WaveCodec
  std::uint8_t channels;  // 1 or 2
  std::uint16_t reserved;
  std::uint32_t sampleRate;
  std::uint32_t offset;  // from the start of the wave bank
  std::uint32_t size;
};
static_assert(sizeof(WaveRecord) == 16);

constexpr std::uint32_t kMinSampleRate = 8000;
constexpr std::uint32_t kMaxSampleRate = 96000;

}  // namespace audio_format
