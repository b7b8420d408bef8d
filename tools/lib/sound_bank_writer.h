#pragma once
// Writers of the sound files (layouts in platform/audio/sound_bank_format.h): the
// global settings "ACF", sound banks, wave banks (16-bit PCM or Ogg Vorbis), the
// "ACB" sheet and its streamed "AWB"; and a reader of sheet sources that
// synthesises tones, jingles and looping music.
#include <string>
#include <vector>

#include "lib/byte_writer.h"

struct WaveDesc {
  int codec = 0;  // audio_format::WaveCodec
  int channels = 1;
  int rate = 22050;
  std::vector<float> samples;  // interleaved
};

struct CueDesc {
  std::string name;
  int wave = 0;
  int category = 0;
  float volume = 100.0f;
  float releaseMs = 0.0f;
  bool loop = false;
};

Bytes BuildAcf(int categoryCount);
Bytes BuildSoundBank(const std::vector<CueDesc>& cues);
Bytes BuildWaveBank(const std::vector<WaveDesc>& waves);
// The sheet: its sound bank, and the wave bank inside it unless it streams (empty).
Bytes BuildAcb(const Bytes& soundBank, const Bytes& waveBank);

struct SheetSource {
  std::vector<WaveDesc> waves;
  std::vector<CueDesc> cues;
  bool streamed = false;
};

// Source lines ('#' starts a comment):
//   stream                                  the waves go to the "AWB"
//   wave <pcm|vorbis> <rate> <channels> tone <hz> <seconds> <amplitude>
//   wave <pcm|vorbis> <rate> <channels> jingle <note seconds> <hz,hz,...>
//   wave <pcm|vorbis> <rate> <channels> music <seconds> <root hz>
//   cue <name> <wave> <category> <volume %> <release ms> [loop]
//   cues <printf pattern> <from> <to> <wave> <category> <volume %> <release ms>
//   sysvoice-cues <row wave> <first speaker wave> <category>
// Throws std::runtime_error naming the line for one that does not read.
SheetSource ParseSheetSource(const std::string& text);

// Registers the generators "sound-acf <categories>", "sound-acb <sheet.txt>" and
// "sound-awb <sheet.txt>".
void RegisterSoundDemoGenerators();
