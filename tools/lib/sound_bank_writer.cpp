/*
 * Synthesises sounds from a text sheet and packs them into the game's audio containers.
 * ParseSheetSource turns wave lines into samples and cue lines into records that refer to waves by
 * position. BuildSheet passes these to BuildSoundBank and BuildWaveBank and joins the results with
 * BuildAcb, or keeps the wave bank apart when the sheet is streamed. The registered generators
 * hand out these files and a separate settings file; errors anywhere on the way are thrown as
 * exceptions.
 */
#include "lib/sound_bank_writer.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "lib/demo_manifest.h"
#include "platform/audio/sound_bank_format.h"
#include "platform/audio/wave_decoder.h"
#include "sound/system_voice.h"

namespace fmt = audio_format;

// The category count is stored twice, in the outer header and again in the settings header that
// follows it directly.
Bytes BuildAcf(int categoryCount) {
  Bytes b;
  fmt::AcfHeader outer{0, categoryCount, {0, 0}};
  PutBytes(b, &outer, sizeof outer);
  fmt::SettingsHeader inner{fmt::kSettingsMagic, fmt::kFormatVersion, static_cast<std::uint32_t>(categoryCount), 0};
  PutBytes(b, &inner, sizeof inner);
  return b;
}

Bytes BuildSoundBank(const std::vector<CueDesc>& cues) {
  Bytes b;
  fmt::SoundBankHeader h{fmt::kSoundBankMagic, fmt::kFormatVersion, static_cast<std::uint32_t>(cues.size()), 0};
  PutBytes(b, &h, sizeof h);
  for (const CueDesc& c : cues) {
    fmt::CueRecord r{};
    // A name must be shorter than its field, so the zeroed record always leaves a terminating zero
    // after it.
    if (c.name.size() >= sizeof r.name) throw std::runtime_error("cue name too long: " + c.name);
    std::memcpy(r.name, c.name.data(), c.name.size());
    // Narrowed to 16 bits, and the category to 8. The wave number is not compared with a wave bank
    // here; ParseSheetSource does that for cues from a sheet.
    r.wave = static_cast<std::uint16_t>(c.wave);
    r.category = static_cast<std::uint8_t>(c.category);
    r.flags = c.loop ? fmt::kCueLoop : 0;
    r.volume = c.volume;
    r.releaseMs = c.releaseMs;
    PutBytes(b, &r, sizeof r);
  }
  return b;
}

Bytes BuildWaveBank(const std::vector<WaveDesc>& waves) {
  // Waves are encoded before anything is written, because each record needs the offset and byte
  // size of its finished data.
  std::vector<Bytes> data;
  for (const WaveDesc& w : waves) {
    // Samples are interleaved, so a frame is one sample per channel. channels must not be 0;
    // ParseWave admits 1 or 2.
    const int frames = static_cast<int>(w.samples.size()) / w.channels;
    if (w.codec == fmt::kCodecVorbis) {
      data.push_back(audio::EncodeVorbis(w.samples.data(), frames, w.channels, w.rate, 0.1f));
      if (data.back().empty()) throw std::runtime_error("the Vorbis encoder failed");
    } else {
      Bytes pcm;
      for (float s : w.samples) {
        // Clamping comes first, since a sample beyond full scale would not fit 16 bits. A sample
        // of 0.5 becomes 16384, stored as bytes 0x00 0x40, and -1 becomes -32767.
        const auto v = static_cast<std::int16_t>(std::lround(std::fmax(-1.0f, std::fmin(1.0f, s)) * 32767.0f));
        pcm.push_back(static_cast<std::uint8_t>(v & 0xff));
        pcm.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
      }
      data.push_back(std::move(pcm));
    }
  }
  Bytes b;
  fmt::WaveBankHeader h{fmt::kWaveBankMagic, fmt::kFormatVersion, static_cast<std::uint32_t>(waves.size()), 0};
  PutBytes(b, &h, sizeof h);
  // Data starts after the header and all the records and is packed without gaps. If wave 0 takes
  // 1000 bytes, wave 1 starts 1000 bytes after it.
  std::uint32_t offset = static_cast<std::uint32_t>(sizeof h + waves.size() * sizeof(fmt::WaveRecord));
  for (std::size_t i = 0; i < waves.size(); ++i) {
    fmt::WaveRecord r{static_cast<std::uint8_t>(waves[i].codec),
                      static_cast<std::uint8_t>(waves[i].channels),
                      0,
                      static_cast<std::uint32_t>(waves[i].rate),
                      offset,
                      static_cast<std::uint32_t>(data[i].size())};
    PutBytes(b, &r, sizeof r);
    offset += r.size;
  }
  for (const Bytes& d : data) PutBytes(b, d.data(), d.size());
  return b;
}

Bytes BuildAcb(const Bytes& soundBank, const Bytes& waveBank) {
  Bytes b;
  const auto sbOffset = static_cast<std::uint32_t>(sizeof(fmt::AcbHeader));
  const auto wbOffset = static_cast<std::uint32_t>(sbOffset + soundBank.size());
  // Offsets count from the start of the file. An empty wave bank gets offset 0 and size 0, which
  // is the form a streamed sheet takes.
  fmt::AcbHeader h{sbOffset, static_cast<std::uint32_t>(soundBank.size()), waveBank.empty() ? 0u : wbOffset,
                   static_cast<std::uint32_t>(waveBank.size())};
  PutBytes(b, &h, sizeof h);
  PutBytes(b, soundBank.data(), soundBank.size());
  PutBytes(b, waveBank.data(), waveBank.size());
  return b;
}

namespace {

constexpr float kPi = 3.14159265f;

// A note with a short attack and decay so that it does not click.
void AddNote(std::vector<float>& out, int channels, int rate, float hz, float seconds, float amplitude) {
  const int frames = static_cast<int>(seconds * rate);
  // The ramp lasts a hundredth of a second, or a quarter of the note if that is shorter: half a
  // second at 48000 Hz has 24000 frames and a ramp of 480. The minimum of 1 avoids dividing by
  // zero for notes under four frames.
  const int edge = std::max(1, std::min(frames / 4, rate / 100));
  for (int i = 0; i < frames; ++i) {
    const float env = std::fmin(1.0f, std::fmin(static_cast<float>(i) / edge, static_cast<float>(frames - i) / edge));
    const float s = amplitude * env * std::sin(2.0f * kPi * hz * static_cast<float>(i) / static_cast<float>(rate));
    for (int c = 0; c < channels; ++c) out.push_back(s);
  }
}

// Expects the stream to stand just after the word "wave". Errors are thrown without a line number,
// which ParseSheetSource adds.
WaveDesc ParseWave(std::istringstream& in) {
  WaveDesc w;
  std::string codec, kind;
  in >> codec >> w.rate >> w.channels >> kind;
  if (codec != "pcm" && codec != "vorbis") throw std::runtime_error("codec must be pcm or vorbis");
  w.codec = codec == "vorbis" ? fmt::kCodecVorbis : fmt::kCodecPcm16;
  // Also catches a rate that could not be read, since a failed read leaves 0. The lower limit
  // keeps the frame divisors derived from the rate above zero.
  if (w.channels < 1 || w.channels > 2 || w.rate < 8000 || w.rate > 96000) throw std::runtime_error("bad wave format");
  if (kind == "tone") {
    float hz, seconds, amplitude;
    if (!(in >> hz >> seconds >> amplitude)) throw std::runtime_error("tone needs: hz seconds amplitude");
    AddNote(w.samples, w.channels, w.rate, hz, seconds, amplitude);
  } else if (kind == "jingle") {
    float seconds;
    std::string notes;
    if (!(in >> seconds >> notes)) throw std::runtime_error("jingle needs: note-seconds hz,hz,...");
    std::istringstream list(notes);
    // The notes must be one word without spaces: "440,550" plays two notes, each lasting the given
    // seconds. A part that is not a number makes std::stof throw.
    for (std::string hz; std::getline(list, hz, ',');)
      AddNote(w.samples, w.channels, w.rate, std::stof(hz), seconds, 0.4f);
  } else if (kind == "music") {
    // A loop of a simple arpeggio over a held fifth: clearly music, never silence.
    float seconds, root;
    if (!(in >> seconds >> root)) throw std::runtime_error("music needs: seconds root-hz");
    const float steps[8] = {1.0f, 1.25f, 1.5f, 2.0f, 1.5f, 1.25f, 1.0f, 0.75f};
    const int frames = static_cast<int>(seconds * w.rate);
    const int noteFrames = w.rate / 4;
    for (int i = 0; i < frames; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(w.rate);
      // The step changes every quarter second and the pattern repeats after eight. At 48000 Hz
      // with root 220, frame 30000 falls in step 2, so hz is 330 and the lead, an octave up,
      // sounds at 660.
      const float hz = root * steps[(i / noteFrames) % 8];
      const int inNote = i % noteFrames;
      // Restarts at 1 with each step and falls to about 0.05 by its end, so the notes are heard as
      // separate strokes.
      const float env = std::exp(-3.0f * static_cast<float>(inNote) / static_cast<float>(noteFrames));
      const float lead = 0.3f * env * std::sin(2.0f * kPi * hz * 2.0f * t);
      // Computed from the running time, not the time within the note, so the held tones continue
      // unbroken across steps. Lead and pad together stay within 0.54, well below clipping.
      const float pad = 0.12f * (std::sin(2.0f * kPi * root * t) + std::sin(2.0f * kPi * root * 1.5f * t));
      for (int c = 0; c < w.channels; ++c) w.samples.push_back(lead * (c == 0 ? 1.0f : 0.8f) + pad);
    }
  } else {
    throw std::runtime_error("unknown wave kind " + kind);
  }
  return w;
}

// Shared by "cue" and "cues", whose lines end in the same fields; the name has been read or is
// filled in by the caller.
CueDesc ParseCueTail(std::istringstream& in, const std::string& name) {
  CueDesc c;
  c.name = name;
  if (!(in >> c.wave >> c.category >> c.volume >> c.releaseMs))
    throw std::runtime_error("cue needs: wave category volume release");
  std::string flag;
  if (in >> flag) {
    if (flag != "loop") throw std::runtime_error("unknown cue flag " + flag);
    c.loop = true;
  }
  return c;
}

}  // namespace

SheetSource ParseSheetSource(const std::string& text) {
  SheetSource sheet;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::string kind;
    if (!(in >> kind)) continue;
    try {
      if (kind == "stream") {
        sheet.streamed = true;
      } else if (kind == "wave") {
        sheet.waves.push_back(ParseWave(in));
      } else if (kind == "cue") {
        std::string name;
        in >> name;
        sheet.cues.push_back(ParseCueTail(in, name));
      } else if (kind == "cues") {
        std::string pattern;
        int from, to;
        if (!(in >> pattern >> from >> to) || from > to) throw std::runtime_error("cues needs: pattern from to ...");
        // The rest of the line can be read just once, so it is parsed into a template and copied
        // for each number. Both ends count: 1 to 3 makes three cues.
        const CueDesc tail = ParseCueTail(in, "");
        for (int i = from; i <= to; ++i) {
          char name[64];
          std::snprintf(name, sizeof name, pattern.c_str(), i);
          CueDesc c = tail;
          c.name = name;
          sheet.cues.push_back(c);
        }
      } else if (kind == "sysvoice-cues") {
        // The speaker-row cues first, then every speaker's line by name, laid
        // out from the game's own speaker and line lists.
        int rowWave, speakerWave, category;
        if (!(in >> rowWave >> speakerWave >> category))
          throw std::runtime_error("sysvoice-cues needs: row-wave speaker-wave category");
        const std::size_t first = sheet.cues.size();
        for (int i = 0; i < 300; ++i) {
          char name[32];
          std::snprintf(name, sizeof name, "row%03d", i);
          sheet.cues.push_back({name, rowWave, category, 100.0f, 0.0f, false});
        }
        (void)first;
        // Line varies fastest, so one speaker's cues lie together. Speakers share 14 consecutive
        // waves in turn, beginning at speakerWave: speaker 15 uses speakerWave + 1.
        for (int s = 0; s < kSystemVoiceSpeakers; ++s)
          for (int l = 0; l < kSystemVoiceLines; ++l)
            sheet.cues.push_back({std::string(SystemVoiceSpeakerD(s)) + SystemVoiceLineName(l), speakerWave + s % 14,
                                  category, 100.0f, 0.0f, false});
      } else {
        throw std::runtime_error("unknown line kind " + kind);
      }
    } catch (const std::exception& e) {
      throw std::runtime_error("sheet line " + std::to_string(number) + ": " + e.what());
    }
  }
  // Checked after the last line, so a cue may stand above the wave it names. Wave numbers start at
  // 0 in the order of the wave lines.
  for (const CueDesc& c : sheet.cues)
    if (c.wave < 0 || c.wave >= static_cast<int>(sheet.waves.size()))
      throw std::runtime_error("cue " + c.name + " names a wave the sheet lacks");
  return sheet;
}

namespace {

// An empty awb marks a sheet that is not streamed; a streamed one has at least the wave bank
// header there.
struct BuiltSheet {
  Bytes acb, awb;
};

// Both files of a sheet come from one build of its source.
const BuiltSheet& BuildSheet(const GeneratorCall& call) {
  // Keyed by path and kept for the life of the process, so the second file of a sheet does not
  // encode the waves again and a source edited meanwhile is not reread. Returned references stay
  // valid because std::map does not move its elements on insertion. A build that throws stores
  // nothing.
  static std::map<std::string, BuiltSheet> cache;
  if (call.args.empty()) throw std::runtime_error("a sheet generator needs the sheet source");
  const std::string path = call.sourceDir + "/" + call.args[0];
  auto it = cache.find(path);
  if (it != cache.end()) return it->second;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream text;
  text << in.rdbuf();
  const SheetSource sheet = ParseSheetSource(text.str());
  BuiltSheet built;
  const Bytes sb = BuildSoundBank(sheet.cues), wb = BuildWaveBank(sheet.waves);
  // The wave bank goes to exactly one place: inside the acb, or into the awb when streamed.
  built.acb = BuildAcb(sb, sheet.streamed ? Bytes{} : wb);
  if (sheet.streamed) built.awb = wb;
  return cache.emplace(path, std::move(built)).first->second;
}

}  // namespace

// "sound-acb" serves both kinds of sheet, while "sound-awb" refuses one without a "stream" line
// instead of producing an empty file.
void RegisterSoundDemoGenerators() {
  RegisterDemoGenerator("sound-acf", [](const std::string& name, const GeneratorCall& call) {
    if (call.args.empty()) throw std::runtime_error("sound-acf needs a category count");
    return std::vector<std::pair<std::string, Bytes>>{{name, BuildAcf(std::stoi(call.args[0]))}};
  });
  RegisterDemoGenerator("sound-acb", [](const std::string& name, const GeneratorCall& call) {
    return std::vector<std::pair<std::string, Bytes>>{{name, BuildSheet(call).acb}};
  });
  RegisterDemoGenerator("sound-awb", [](const std::string& name, const GeneratorCall& call) {
    const BuiltSheet& sheet = BuildSheet(call);
    if (sheet.awb.empty()) throw std::runtime_error("the sheet does not stream; it has no wave file");
    return std::vector<std::pair<std::string, Bytes>>{{name, sheet.awb}};
  });
}
