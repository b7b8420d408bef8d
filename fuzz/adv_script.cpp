// Adventure scripts from arbitrary bytes: script tables 0-3 (each a 16-bit
// little-endian length and that many bytes; missing ones are empty) and then
// the script. The script is compiled, prescanned and run to its end (at most
// a few hundred frames) under a scene player that takes every request; the
// script's text also goes through the colour tags of messages.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "adv/adv_script.h"
#include "asset/csv_table.h"
#include "base/log.h"
#include "graphics/screen_fade.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  return 0;
}

namespace {

void Serve(AdvScript& s) {
  AdvRequests& q = s.Requests();
  q.ClearBackgroundRequest();
  q.ClearLocationRequest();
  q.ClearLiveWindowRequest();
  q.ClearWindowSetRequest();
  q.ClearEndRequest();
  q.ClearShakeRequest();
  q.ClearZoomRequest();
  q.pause = q.portraitRefresh = q.nameWindow = -1;
  q.ResetPortraitCommands();
  q.ResetMobCommands();
  q.poseVariants.RemoveDue(q.poseVariants.DueIndex(-1));
  q.partSets.RemoveDue(q.partSets.DueIndex(5));
  q.variants.Clear();
  q.attachments.Clear();
  for (AdvSoundSlot& slot : q.sounds) {
    if (slot.dirty && slot.verb == 1) slot.name[0] = '\0';
    slot.dirty = 0;
  }
  s.ClearNextScript();
  if (s.WaitCounter() == 0) s.SetWaitCounter(-1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string tableText[4];
  std::size_t pos = 0;
  for (std::string& t : tableText) {
    if (pos + 2 > size) break;
    std::size_t n = data[pos] | static_cast<std::size_t>(data[pos + 1]) << 8;
    pos += 2;
    if (n > size - pos) n = size - pos;
    t.assign(reinterpret_cast<const char*>(data + pos), n);
    pos += n;
  }
  const std::string script(reinterpret_cast<const char*>(data + pos), size - pos);

  CCsvTable tables[4];
  const CCsvTable* pointers[AdvScript::kTableCount] = {};
  for (int t = 0; t < 4; ++t)
    if (tables[t].Parse(tableText[t].data(), static_cast<int>(tableText[t].size()))) pointers[t] = &tables[t];

  auto s = std::make_unique<AdvScript>();
  s->Init();
  if (s->CreateStore(nullptr) <= 0) return 0;
  s->SetTables(pointers, AdvScript::kTableCount);
  const char* text = script.data();
  const std::int32_t length = static_cast<std::int32_t>(script.size());
  const char* name = "F.TXT";
  const AdvScriptPackage package{1, &text, &length, &name};
  s->BindPackage(&package);
  s->Open("F", false);
  for (int frame = 0; frame < 300 && !s->IsAtEnd(); ++frame) {
    AdvInterpreter(*s);
    Serve(*s);
    s->TickScriptFade(3.0f);
    s->TickWait(3.0f);
  }
  // A second start of the same script while it runs.
  s->PrescanAndStart(0);
  AdvInterpreter(*s);

  char out[kAdvMessageTextSize];
  s->FormatColour(script.c_str(), out);
  s->Shutdown();
  ClearScreenFade();
  return 0;
}
