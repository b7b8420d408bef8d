#pragma once
// What the chat tests share: text table 14 with a wording that names its
// speaker and phrase ("m<s>_<p>" in the menu, "v<s>_<p>" spoken), a record
// of the chat's sounds, and a talk display and chat log that count what they
// were handed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/timer.h"
#include "gamedata/text_tables.h"
#include "lib/gamedata_tables.h"
#include "net/chat_manager.h"

namespace chat_test {

// The table keeps pointing into its block: the block lives as long as the
// program.
inline void InstallChatTexts() {
  static std::vector<uint8_t> table;
  std::vector<TextSource> texts;
  for (int block = 0; block < 2; ++block)
    for (int s = 0; s < kChatSpeakers; ++s)
      for (int p = 0; p < kChatPhrases; ++p)
        texts.push_back({"CHAT", std::string(block == 0 ? "m" : "v") + std::to_string(s) + "_" + std::to_string(p)});
  table = BuildTextTable(texts);
  ASSERT_TRUE(InstallTextTable(kChatTextTable, table.data(), static_cast<int>(table.size())));
}

// What the chat asked the sound layer for, in order.
struct SoundLog {
  std::vector<std::string> calls;  // "stop", "voice <cue>", "se <bank> <cue>"
  int Count(const std::string& call) const {
    int n = 0;
    for (const std::string& c : calls) n += c == call;
    return n;
  }
};

inline SoundLog*& CurrentSoundLog() {
  static SoundLog* log = nullptr;
  return log;
}

inline ChatSoundOps RecordingSoundOps(SoundLog* log) {
  CurrentSoundLog() = log;
  ChatSoundOps ops;
  ops.stop_voice = [](SoundHandle*) { CurrentSoundLog()->calls.push_back("stop"); };
  ops.play_voice = [](const char* cue, SoundHandle*) -> std::int32_t {
    CurrentSoundLog()->calls.push_back(std::string("voice ") + cue);
    return 0;
  };
  ops.play_system = [](int bank, int cue) -> std::int32_t {
    CurrentSoundLog()->calls.push_back("se " + std::to_string(bank) + " " + std::to_string(cue));
    return 0;
  };
  return ops;
}

struct Shown {
  std::string name, text;
  int member, speaker, serial, phrase, life;
};

class CountingDisplay : public CChatDisp {
 public:
  void Update(float) override {}
  void Animate() override {}
  void Draw(const Mat44&, const Mat44&) override {}
  void Show(const char* name, const char* text, int member, int speaker, int serial, int phrase, int life) override {
    shown.push_back({name ? name : "", text ? text : "", member, speaker, serial, phrase, life});
  }
  std::vector<Shown> shown;
};

class CountingLog : public CChatLog {
 public:
  void Update(float) override {}
  void Animate() override {}
  void Draw(const Mat44&, const Mat44&) override {}
  void Add(const char* name, const char* text, int member, int speaker, int serial, int phrase, int life) override {
    added.push_back({name ? name : "", text ? text : "", member, speaker, serial, phrase, life});
  }
  std::vector<Shown> added;
};

inline ChatEntry Entry(int serial, int speaker, int phrase, int life = kChatEntryLife) {
  ChatEntry e;
  e.serial = static_cast<std::uint8_t>(serial);
  e.speaker = static_cast<std::int8_t>(speaker);
  e.phrase = static_cast<std::int16_t>(phrase);
  e.life = static_cast<std::int16_t>(life);
  return e;
}

}  // namespace chat_test
