// Seed corpora for the fuzzers, from the demo data builder: every file a
// generator makes while the demo data is built goes to the fuzzer that reads
// its kind, and the records the game writes itself (save images, the
// settings file) are written by the game's own writers.
//
//   make_seeds <data_src folder> <output folder>
//
// Each fuzzer's seeds land in "<output folder>/<fuzzer>/". Seeds larger than
// 256 KB are left out: a fuzzer's longest input follows its longest seed.
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "chara/enemy/enemy_manager.h"
#include "core/name_hash.h"
#include "base/log.h"
#include "core/file_table.h"
#include "gamedata/equip_tables.h"
#include "gamedata/game_record.h"
#include "gamedata/system_record.h"
#include "graphics/ctexture.h"
#include "input/input_recording_format.h"
#include "asset/cat_format.h"
#include "lib/cat_writer.h"
#include "lib/chara_data_writer.h"
#include "lib/demo_generators.h"
#include "lib/demo_manifest.h"
#include "lib/facerig_attachment_writer.h"
#include "lib/facial_writer.h"
#include "lib/chat_entry_writer.h"
#include "lib/room_payload_writer.h"
#include "lib/game_packet_writer.h"
#include "lib/facerig_model_writer.h"
#include "lib/fx_writer.h"
#include "lib/fxrt_pack.h"
#include "lib/hit_part_writer.h"
#include "lib/kmd_writer.h"
#include "lib/movie_writer.h"
#include "lib/portrait_tex.h"
#include "stage/online_stage.h"
#include "lib/gimmick_data_writer.h"
#include "lib/enemy_scene_writer.h"
#include "lib/stage_event_writer.h"
#include "lib/save_image_writer.h"
#include "lib/shop_price_writer.h"
#include "chara/party/player_net_state.h"
#include "lib/texture_pack_writer.h"
#include "net/lobby_data.h"
#include "platform/image/image_file_writer.h"
#include "platform/online/lan_wire.h"
#include "platform/system/profile_ini.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxPictureSeedBytes = 64 * 1024;
constexpr std::size_t kMaxSeedBytes = 256 * 1024;

class Seeds {
 public:
  explicit Seeds(fs::path root) : root_(std::move(root)) {}
  void Add(const std::string& fuzzer, const Bytes& bytes) {
    const bool picture = fuzzer == "image" || fuzzer == "texture_pack" || fuzzer == "dds";
    if (bytes.empty() || bytes.size() > (picture ? kMaxPictureSeedBytes : kMaxSeedBytes)) return;
    const fs::path dir = root_ / fuzzer;
    fs::create_directories(dir);
    const int n = count_[fuzzer]++;
    std::ofstream out(dir / ("seed_" + std::to_string(n)), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  int total() const {
    int n = 0;
    for (const auto& [name, count] : count_) n += count;
    return n;
  }

 private:
  fs::path root_;
  std::map<std::string, int> count_;
};

Bytes Prefixed(std::uint8_t first, const Bytes& rest) {
  Bytes out{first};
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// A picture set: the pack itself, and each picture in it for its own reader.
void AddPack(Seeds& seeds, const Bytes& pack) {
  seeds.Add("texture_pack", pack);
  std::vector<TexturePackImage> images;
  std::string error;
  if (!ParseTexturePack(pack.data(), pack.size(), &images, &error)) return;
  for (const TexturePackImage& img : images) {
    const Bytes bytes(img.data, img.data + img.size);
    seeds.Add(img.size >= 4 && std::memcmp(img.data, "DDS ", 4) == 0 ? "dds" : "image", bytes);
  }
}

// The Shift-JIS texts of a text table, one seed each (a few suffice).
void AddTexts(Seeds& seeds, const Bytes& table, int* budget) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= table.size() && *budget > 0; ++i) {
    if (i < table.size() && table[i] != 0) continue;
    bool wide = false;
    for (std::size_t k = start; k < i; ++k) wide = wide || table[k] >= 0x80;
    if (wide && i - start >= 4) {
      seeds.Add("cp932", Bytes(table.begin() + static_cast<std::ptrdiff_t>(start),
                               table.begin() + static_cast<std::ptrdiff_t>(i)));
      --*budget;
    }
    start = i + 1;
  }
}

void Route(Seeds& seeds, const std::string& generator, const std::string& name, const Bytes& bytes,
           std::map<std::string, Bytes>& font, int* text_budget, int* equip_index) {
  if (generator == "gamedata-tables") {
    if (name == "FLAG") seeds.Add("game_tables", Prefixed(0, bytes));
    if (name == "EVENT") seeds.Add("game_tables", Prefixed(1, bytes));
  } else if (generator == "logo-steps") {
    seeds.Add("game_tables", Prefixed(2, bytes));
  } else if (generator == "csv") {
    seeds.Add("game_tables", Prefixed(3, bytes));
  } else if (generator == "scenario-table") {
    seeds.Add("game_tables", Prefixed(3, bytes));
  } else if (generator == "gamestatus") {
    seeds.Add("game_tables", Prefixed(4, bytes));
  } else if (generator == "gamedata-texts" || generator == "texttable") {
    seeds.Add("text_tables", bytes);
    AddTexts(seeds, bytes, text_budget);
  } else if (generator == "picture-pack" || generator == "title-picture" || generator == "shadow-disc") {
    AddPack(seeds, bytes);
  } else if (generator == "shader-pack") {
    seeds.Add("shader_pack", bytes);
  } else if (generator == "lipsync-env") {
    seeds.Add("lip_sync_env", bytes);
  } else if (generator == "face-motion") {
    seeds.Add("face_motion", bytes);
  } else if (generator == "figure-model") {
    seeds.Add("kmd_model", bytes);
  } else if (generator == "figure-motion") {
    seeds.Add("kmo_motion", bytes);
  } else if (generator == "figure-camera") {
    seeds.Add("kcm_camera", bytes);
  } else if (generator == "figure-matanim") {
    seeds.Add("mat_anim", bytes);
  } else if (generator == "database-tables") {
    // The binder fuzzer's first byte picks the table: equipment tables by
    // their index, then the parameter, quest and quest-event tables.
    if (name == "EQUIP_PARAM")
      seeds.Add("database_tables", Prefixed(static_cast<std::uint8_t>((*equip_index)++), bytes));
    if (name == "CHARA_PARAM") seeds.Add("database_tables", Prefixed(kEquipTableCount, bytes));
    if (name == "QUEST") seeds.Add("database_tables", Prefixed(kEquipTableCount + 1, bytes));
    if (name == "QUEST_EV") seeds.Add("database_tables", Prefixed(kEquipTableCount + 2, bytes));
  } else if (generator == "story-save") {
    seeds.Add("save_image", bytes);
  } else if (generator == "equip-cos") {
    seeds.Add("database_tables", Prefixed(kEquipTableCount + 3, bytes));
  } else if (generator == "height-grid") {
    seeds.Add("height_grid", bytes);
  } else if (generator == "collision-mesh") {
    seeds.Add("collision_mesh", bytes);
  } else if (generator == "map-bounds") {
    // The map target: the bounds, a 128 by 128 picture and two points.
    Bytes input = Prefixed(0, bytes);
    for (const std::uint8_t b : {128, 0, 128, 0, 0, 0, 0, 63, 0, 0, 64, 63, 3, 0, 128, 62, 0, 0, 0, 0})
      input.push_back(b);
    seeds.Add("field_map", input);
  } else if (generator == "stage-settings") {
    seeds.Add("stage_settings", bytes);
  } else if (generator == "stage-events") {
    seeds.Add("stage_events", bytes);
  } else if (generator == "enemy-scenes") {
    // The demo data's scenes are of version 101 (an odd first byte).
    seeds.Add("enemy_scenes", Prefixed(1, bytes));
  } else if (generator == "object-data") {
    seeds.Add("object_data", bytes);
  } else if (generator == "facerig-model") {
    seeds.Add("facerig_model", bytes);
  } else if (generator == "sound-acf") {
    seeds.Add("sound_acf", bytes);
  } else if (generator == "sound-acb") {
    seeds.Add("sound_acb", bytes);
  } else if (generator == "sound-awb") {
    seeds.Add("sound_awb", bytes);
  } else if (generator == "effect-data") {
    seeds.Add("effect_data", bytes);
  } else if (generator == "effect-model") {
    seeds.Add("effect_model", bytes);
  } else if (generator == "shop-prices") {
    // The fuzzer's first byte picks the list: the files are "PRICE00".."PRICE05".
    if (name.size() == 7 && name.compare(0, 5, "PRICE") == 0)
      seeds.Add("shop_price_lists", Prefixed(static_cast<std::uint8_t>(std::atoi(name.c_str() + 5)), bytes));
    // Lists the demo does not hold: negative prices and fees, the same entry
    // twice, recipes of one program side by side, a material after a gap.
    if (name == "PRICE05") {
      const NameKey program = NameHash("UPD_PRG_00"), red = NameHash("UPD_CODE_00"), blue = NameHash("UPD_CODE_01");
      const ShopPriceEntry offer{300, -1, program};
      const ShopPriceEntry free{-5, -20, program};
      seeds.Add("shop_price_lists", Prefixed(kShopPrograms, BuildShopPriceFile(3, {offer, offer, free})));
      const FusionRecipe a{program, 100, {red}, {3}};
      const FusionRecipe b{program, 250, {blue, red}, {1, 2}};
      const FusionRecipe paying{program, -1000, {red}, {1}};
      const FusionRecipe gap{program, 100, {0, blue}, {0, 1}};
      seeds.Add("shop_price_lists", Prefixed(kShopFusionList, BuildFusionRecipeFile(5, {a, b, a, paying, gap})));
    }
  } else if (generator == "menu-rects") {
    seeds.Add("menu_rects", bytes);
  } else if (generator == "ui-cells") {
    AddPack(seeds, bytes);
  } else if (generator == "effect-set") {
    seeds.Add("effect_set", bytes);
  } else if (generator == "online-stats") {
    seeds.Add("online_stats_store", bytes);
  } else if (generator == "chara-entry") {
    if (name == "PARTS" || name == "TARGET") seeds.Add("param_block", bytes);
  } else if (generator == "font-asset") {
    font[name] = bytes;
    if (name == "BUTTON" || name == "TEX") AddPack(seeds, bytes);
  }
}

// The font's tables framed as the font fuzzer reads them.
void AddFont(Seeds& seeds, const std::map<std::string, Bytes>& font) {
  const auto list = font.find("FILTER"), width = font.find("WIDTH"), icons = font.find("BUTTON");
  if (list == font.end() || width == font.end() || list->second.size() > 0xFFFF || width->second.size() > 0xFFFF)
    return;
  Bytes seed = {static_cast<std::uint8_t>(list->second.size()), static_cast<std::uint8_t>(list->second.size() >> 8),
                static_cast<std::uint8_t>(width->second.size()), static_cast<std::uint8_t>(width->second.size() >> 8)};
  seed.insert(seed.end(), list->second.begin(), list->second.end());
  seed.insert(seed.end(), width->second.begin(), width->second.end());
  seeds.Add("bitmap_font", seed);
  if (icons != font.end() && seed.size() + icons->second.size() <= kMaxSeedBytes) {
    seed.insert(seed.end(), icons->second.begin(), icons->second.end());
    seeds.Add("bitmap_font", seed);
  }
}

// What the game writes itself: a system file and a story slot of the fresh
// records, and the settings file.
void AddGameWrites(Seeds& seeds, const fs::path& scratch) {
  ResetSystemArea();
  const auto* area = reinterpret_cast<const std::uint8_t*>(GetSystemArea());
  seeds.Add("save_image",
            BuildSaveImage("Vusle + Palorina", "", Bytes(area, area + kSystemAreaSize), {2024, 5, 6, 7, 8, 9}));
  InitGameRecord(false);
  const auto* record = reinterpret_cast<const std::uint8_t*>(GetGameRecord());
  seeds.Add("save_image", BuildSaveImage("Vusle + Palorina", "Chapter 1", Bytes(record, record + GetGameRecordSize()),
                                         {2025, 1, 2, 3, 4, 5}));
  const std::string ini = (scratch / "config.ini").string();
  ProfileWriteString("screen_param", "screen_size", "5", ini.c_str());
  ProfileWriteString("screen_param", "screen_type", "0", ini.c_str());
  std::ifstream in(ini, std::ios::binary);
  seeds.Add("profile_ini", Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

// Common attack blocks: the size the game needs (34 entries), one entry
// short of it, and a block with a torn last entry.
void AddCommonAttackBlocks(Seeds& seeds) {
  seeds.Add("common_attack", tools::WriteCommonAttackBlock(34));
  seeds.Add("common_attack", tools::WriteCommonAttackBlock(33));
  Bytes torn = tools::WriteCommonAttackBlock(2);
  torn.resize(torn.size() - 20);
  seeds.Add("common_attack", torn);
}

// Character tables at the edges of what their fields hold, as hostile or
// damaged data would: entry counts of 0, 1, huge and negative (the word
// patched after writing, as no writer writes such a table), entries that
// share fields (two parts at one record, shots whose record ranges overlap
// or span every index), chain levels at both ends of the 32-bit range,
// sub-hit counts of 10^8 and 0x7fffffff, shot speeds and lives NaN and inf.
void AddExtremeCharaTables(Seeds& seeds) {
  const auto word = [](float f) { return std::bit_cast<std::int32_t>(f); };
  const auto patch = [](Bytes b, std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
    return b;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const std::int32_t counts[] = {-1, INT32_MIN, INT32_MAX, 100000000, 1 << 30};

  // The common attack block: no entry, one, and head counts no block holds.
  seeds.Add("common_attack", tools::WriteCommonAttackBlock(0));
  seeds.Add("common_attack", tools::WriteCommonAttackBlock(1));
  for (std::int32_t n : counts) seeds.Add("common_attack", patch(tools::WriteCommonAttackBlock(1), 0, n));

  // Hit parts: two parts at one record, and part and shape counts patched.
  tools::HitPartSource part;
  part.entries = {tools::HitShape(1, {tools::HitPoint("hips"), tools::HitPoint("head"), tools::HitRadius(40)})};
  const Bytes two = tools::WriteHitPartTable({part, part});
  Bytes same = two;
  std::copy(two.begin() + 4, two.begin() + 8, same.begin() + 8);
  seeds.Add("hit_part_table", same);
  const std::size_t partAt = two[4] | two[5] << 8 | two[6] << 16 | static_cast<std::size_t>(two[7]) << 24;
  for (std::int32_t n : counts) {
    seeds.Add("hit_part_table", patch(two, 0, n));
    seeds.Add("hit_part_table", patch(two, partAt + 72, n));
  }
  seeds.Add("hit_part_table", tools::WriteHitPartTable({}));

  // An attack table: chain entries at the level word's ends, melee entries of
  // huge sub-hit counts, shots of NaN and inf speed and life whose record
  // ranges overlap, and counts patched.
  tools::AttackTableSource attack;
  std::vector<std::vector<std::int32_t>> chain;
  for (std::int32_t level : {INT32_MIN, INT32_MAX, 0, 1})
    chain.push_back({1, 0, level, 0, 0});  // kind 1 matches every input
  const Bytes chainEntry = tools::ListRecords(20, {chain[0], chain[1], chain[2], chain[3], chain[0], chain[1]});
  Bytes full(260, 0);
  std::copy(chainEntry.begin(), chainEntry.end(), full.begin());
  attack.groups[0] = {full, full};
  attack.groups[1] = {full};
  attack.refs.s1 = {"hit"};
  attack.refs.s2 = {{0, 0, 0, 0, 0, 0, 0, 0}};
  tools::HitDataSource hit;
  // Melee: start, end, count, interval, then the shape range (words 24, 25).
  std::vector<std::vector<std::int32_t>> melee;
  for (std::int32_t n : {100000000, INT32_MAX, 0, -1, 1}) {
    std::vector<std::int32_t> m(28, 0);
    m[3] = word(0.0f);
    m[4] = word(30.0f);
    m[5] = n;
    m[6] = word(n == 1 ? inf : 0.0f);
    m[24] = 0;
    m[25] = n == 1 ? INT32_MAX : 0;
    melee.push_back(m);
  }
  hit.lists[kHitDataShotList] = tools::ListRecords(112, melee);
  // Shots: direction (words 10-12, its length the speed), life (word 15) and
  // the projectile and burst ranges (words 39-42).
  std::vector<std::vector<std::int32_t>> shots;
  for (auto [speed, life, first, last] :
       {std::tuple{nan, nan, 0, 1}, std::tuple{inf, inf, 1, 1}, std::tuple{-inf, -inf, INT32_MIN, INT32_MAX},
        std::tuple{1e38f, 0.0f, 1, 0}}) {
    std::vector<std::int32_t> s(45, 0);
    s[10] = s[11] = s[12] = word(speed);
    s[15] = word(life);
    s[39] = s[41] = first;
    s[40] = s[42] = last;
    shots.push_back(s);
  }
  hit.lists[kHitDataBlastList] = tools::ListRecords(180, shots);
  std::vector<std::int32_t> projectile(15, 0);
  projectile[4] = projectile[5] = word(nan);
  hit.lists[3] = tools::ListRecords(60, {projectile, projectile});
  std::vector<std::int32_t> burst(34, 0);
  burst[5] = word(inf);
  hit.lists[kHitDataAttackList] = tools::ListRecords(136, {burst});
  hit.lists[kHitDataChainList] = tools::ListRecords(36, {{INT32_MIN, INT32_MAX, 0, -1}});
  attack.hits = {hit, tools::HitDataSource{}, hit};
  const Bytes table = tools::WriteAttackTable(attack);
  const auto archive = [](const Bytes& t) {
    CatWriter w;
    w.Add(kCatParamTables, "ATTACK", t);
    return w.Build();
  };
  seeds.Add("chara_data", archive(table));
  tools::AttackTableSource none;
  seeds.Add("chara_data", archive(tools::WriteAttackTable(none)));
  // The first group's count (after the version word) and the hit count (the
  // word before the hits' lists).
  tools::AttackTableSource hitless = attack;
  hitless.hits.clear();
  const std::size_t hitCountAt = tools::WriteAttackTable(hitless).size() - 4;
  for (std::int32_t n : counts) {
    seeds.Add("chara_data", archive(patch(table, 4, n)));
    seeds.Add("chara_data", archive(patch(table, hitCountAt, n)));
  }
}

// One of each LAN message and search datagram, as the backend writes them.
void AddLanMessages(Seeds& seeds) {
  namespace lan = online::lan;
  lan::Hello hello;
  hello.app_id = 0x5C0E1;
  hello.user = 0x0123456789ABCDEFull;
  hello.purpose = lan::HelloPurpose::Join;
  hello.lobby = 42;
  hello.persona = "Player \xE3\x81\x82";
  seeds.Add("lan_wire", lan::EncodeHello(hello));
  seeds.Add("lan_wire", lan::EncodeJoinReply({42, 1}));
  lan::Members members;
  members.lobby = 42;
  members.type = 2;
  members.max_members = 4;
  members.owner = 7;
  members.members = {{7, 0, 47520, "Owner"}, {9, 0x0100007F, 47521, "Joiner"}};
  seeds.Add("lan_wire", lan::EncodeMembers(members));
  const lan::LobbyData data = {{"01", "103"}, {"hn", "Owner"}, {"ho", "7"}, {"op", "1"}, {"ps", "secret"}};
  seeds.Add("lan_wire", lan::EncodeLobbyData({42, data}));
  seeds.Add("lan_wire", lan::EncodeJoinable({42, true}));
  seeds.Add("lan_wire", lan::EncodeStateRequest({42}));
  const Bytes packet(636, 0x11);
  seeds.Add("lan_wire", lan::EncodePacket(0, packet.data(), packet.size()));
  seeds.Add("lan_wire", lan::EncodeQuery({0x5C0E1, 99, 0}));
  lan::Answer answer;
  answer.app_id = 0x5C0E1;
  answer.nonce = 99;
  answer.lobby = 42;
  answer.port = 47520;
  answer.owner = 7;
  answer.members = 2;
  answer.max_members = 4;
  answer.data = data;
  seeds.Add("lan_wire", lan::EncodeAnswer(answer));
}

// Party states for the store and replay: a member byte, then a 56-byte
// record as a member sends it (standing, down, linking, out of range).
void AddPartyStates(Seeds& seeds) {
  const struct {
    std::int8_t member;
    std::int32_t action;
    std::uint32_t link;
    float hp, gauge, x;
    std::int8_t respawn, down;
  } states[] = {{1, 5, 0, 800, 40, 100, 0, 0},
                {2, -1, 0x00010002, 0, 0, -300, 12, 1},
                {3, 218, 0x0003001C, 500, 100, 0, 0, 0},
                {7, 9999, 0xFFFFFFFF, -5, 250, 1e9f, 127, 1}};
  for (const auto& st : states) {
    PlayerNetState s;
    s.action = st.action;
    s.linkWord = st.link;
    s.motionFrame = 3.5f;
    s.hitPoints = st.hp;
    s.specialGauge = st.gauge;
    s.position[0] = st.x;
    s.rotation[1] = 1.0f;
    s.respawnSeconds = st.respawn;
    s.down = st.down;
    Bytes b(1 + kPlayerNetStateBytes);
    b[0] = static_cast<std::uint8_t>(st.member);
    EncodePlayerNetState(s, b.data() + 1);
    seeds.Add("party_net_state", b);
  }
}

// Chat steps for ChatReceive: member byte, then a 6-byte entry; valid and
// refused entries, and the same entry twice.
void AddChatEntries(Seeds& seeds) {
  const ChatEntryDesc entries[] = {{0, 0, 0, 60},   {255, 27, 119, 60}, {7, 3, 92, 1}, {1, -1, 5, 60},  {2, 28, 0, 60},
                                   {3, 4, 120, 60}, {4, 5, -3, 60},     {5, 6, 7, 0},  {6, 7, 8, 32767}};
  Bytes all;
  std::uint8_t member = 2;  // the fuzzer's member byte is the slot + 2
  for (const ChatEntryDesc& e : entries) {
    Bytes step{member};
    member = static_cast<std::uint8_t>(2 + (member - 1) % 4);
    const Bytes entry = WriteChatEntryBytes(e);
    step.insert(step.end(), entry.begin(), entry.end());
    seeds.Add("chat_receive", step);
    all.insert(all.end(), step.begin(), step.end());
    all.insert(all.end(), step.begin(), step.end());
  }
  all.push_back(0xFF);  // a frame of ageing
  seeds.Add("chat_receive", all);
}

// Steps for the quest chat display (after the target byte 1): member, phrase
// set, phrase (16 bits) and an operation byte; shown and refused messages.
void AddQuestChatSteps(Seeds& seeds) {
  const std::uint8_t steps[][5] = {{2, 3, 5, 0, 1},   {0, 27, 119, 0, 3}, {1, 28, 0, 0, 1},   {1, 255, 5, 0, 0},
                                   {1, 3, 120, 0, 1}, {7, 3, 5, 0, 1},    {3, 0, 255, 255, 2}};
  Bytes all{1};
  for (const auto& step : steps) {
    seeds.Add("field_map", Bytes{1, step[0], step[1], step[2], step[3], step[4]});
    all.insert(all.end(), step, step + 5);
  }
  seeds.Add("field_map", all);
}

// Frames for the room exchange fuzzer: per slot a flags byte (present, in
// the room, sub-state 1), a length and a room block, then the host slot; a
// good block, one naming nothing known, a hostile chat count and rank, and
// a block a byte short.
void AddRoomExchangeFrames(Seeds& seeds) {
  RoomPayloadDesc good;
  good.quest_id = 1;
  good.ready = 1;
  good.setup.chara = 3;
  good.setup.weapon = NameHash("wep");
  good.setup.costume = NameHash("cos");
  good.setup.table2 = NameHash("t2");
  good.setup.accessories[0] = NameHash("acc");
  good.setup.programs[0] = 2;
  good.chat = {{1, 2, 3, 60}};
  RoomPayloadDesc unknown = good;
  unknown.setup.chara = 40;
  unknown.setup.weapon = 1;
  RoomPayloadDesc hostile = good;
  hostile.chat = {{1, 2, 3, 60}, {2, 30, 500, -4}, {3, 1, 1, 9999}};
  hostile.chat_count = 255;
  hostile.rank = -100;
  const auto slot = [](std::uint8_t flags, const Bytes& block) {
    Bytes out = {flags, static_cast<std::uint8_t>(block.size()), static_cast<std::uint8_t>(block.size() >> 8)};
    out.insert(out.end(), block.begin(), block.end());
    return out;
  };
  Bytes short_block = WriteRoomPayloadBytes(good);
  short_block.pop_back();
  Bytes frame;
  for (const Bytes& s : {slot(3, WriteRoomPayloadBytes(good)), slot(3, WriteRoomPayloadBytes(unknown)),
                         slot(3, WriteRoomPayloadBytes(hostile)), slot(3, short_block)})
    frame.insert(frame.end(), s.begin(), s.end());
  frame.push_back(1);
  seeds.Add("room_exchange", frame);
  Bytes two = frame;
  two.insert(two.end(), frame.begin(), frame.end());
  two[frame.size()] = 7;  // in the second frame slot 0 is ready and waiting: not read
  seeds.Add("room_exchange", two);
}

// The name tables, add-on information files and archives the manifests
// write, in a stable order so the seed names stay the same between runs.
void AddDataFiles(Seeds& seeds, const fs::path& root) {
  const std::map<std::string, std::string> fuzzer_of = {{".fnm", "fnm"}, {".ifo", "ifo"}, {".cat", "cat_archive"}};
  std::vector<std::pair<std::string, fs::path>> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const auto fuzzer = fuzzer_of.find(it->path().extension().string());
    if (fuzzer != fuzzer_of.end() && it->is_regular_file(ec)) files.emplace_back(fuzzer->second, it->path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& [fuzzer, path] : files) {
    std::ifstream in(path, std::ios::binary);
    seeds.Add(fuzzer, Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
}

// Archives of the character entries the demo characters were made of: the
// n-th archive holds the n-th entry of each name, so that every kind of entry
// meets the others in one build.
void AddCharaArchives(Seeds& seeds, const std::map<std::string, std::vector<Bytes>>& entries) {
  for (std::size_t n = 0; n < 3; ++n) {
    CatWriter w;
    bool any = false;
    for (const auto& [name, versions] : entries)
      if (n < versions.size()) {
        w.Add(kCatParamTables, name, versions[n]);
        any = true;
      }
    if (any) seeds.Add("chara_data", w.Build());
  }
}

// The accessories' placement entries, and one of more records than the
// placement table holds whose count also runs past its end.
void AddAccessoryPlacements(Seeds& seeds, const std::map<std::string, std::vector<Bytes>>& entries) {
  if (const auto it = entries.find("POSINFO"); it != entries.end())
    for (const Bytes& b : it->second) seeds.Add("accessory_posinfo", b);
  std::vector<tools::AttachSource> many(21, tools::AttachSource{"", "hand_L", {700, -2, 3}, {-400, 90, 1}, {4, 0, 1}});
  many[3].bone = "knee_R";
  Bytes past = tools::WriteAttachRecords(many);
  past[0] = 40;
  seeds.Add("accessory_posinfo", past);
}

// The demo characters' faces, and one with more expressions than rows and a
// row counted past its end.
void AddFacialBlocks(Seeds& seeds, const std::map<std::string, std::vector<Bytes>>& entries) {
  if (const auto it = entries.find("FACIAL"); it != entries.end())
    for (const Bytes& b : it->second) seeds.Add("facial", b);
  tools::FacialSource s;
  s.eyes = {{5, {0, 1, 2}}, {1, {3, 3, 3}}};
  s.mouths = {{1, {4, 5, 6}}};
  s.expressions = {{"smile", 0, 0}, {"angry", 1, 0}};
  seeds.Add("facial", tools::WriteFacial(s));
  seeds.Add("facial", tools::WriteFacialRaw(40, 2, 3, Bytes(20, 1)));
}

// Small pictures of every kind and layout the readers take.
void AddSmallPictures(Seeds& seeds) {
  const std::uint8_t pixels[16] = {1, 2, 3, 4, 200, 100, 50, 25, 9, 8, 7, 6, 255, 0, 255, 0};
  for (auto kind : {image::FileKind::Png, image::FileKind::Tga, image::FileKind::Bmp})
    for (int channels : {1, 3, 4}) seeds.Add("image", image::EncodeImageFile(kind, 2, 2, channels, pixels));
  const std::vector<std::uint8_t> dxt(8, 0x5A);
  const Bytes dds = image::EncodeDds(gfx::Format::Dxt1, 4, 4, {dxt});
  seeds.Add("dds", dds);
  seeds.Add("dds", image::EncodeDds(gfx::Format::A8R8G8B8, 2, 2, {std::vector<std::uint8_t>(pixels, pixels + 16)}));
  // A small set of both kinds: the demo's own sets hold large pictures.
  seeds.Add("texture_pack",
            tools::WriteTexturePack({image::EncodeImageFile(image::FileKind::Png, 2, 2, 4, pixels), dds}));
  // Portrait TEX blocks of one and two small pictures (the demo's atlas is large).
  const Bytes grey = image::EncodeImageFile(image::FileKind::Tga, 2, 2, 1, pixels);
  const Bytes colour = image::EncodeImageFile(image::FileKind::Tga, 2, 2, 4, pixels);
  seeds.Add("portrait_tex", portrait_tools::WriteTexBlock({grey}));
  seeds.Add("portrait_tex", portrait_tools::WriteTexBlock({colour, grey}));
  const std::string list = ";DRAW\n3 mouth mouth.tga\n; note\n4 eyes.tga\n;ZMAP\n5 z5.tga x\n;TORSOMAP\n7 t7.tga\n";
  seeds.Add("portrait_layer_list", Bytes(list.begin(), list.end()));
}

// The model and motion layouts the demo figure does not use: separate vertex
// streams with float normals, colours and two texture coordinate sets, 32-bit
// indices; a motion of 16-bit keys with a rest table.
void AddModelLayouts(Seeds& seeds) {
  tools::KmdSource s;
  s.flags = kKmdPosition | kKmdNormal | kKmdColour | kKmdTexCoord0 | kKmdTexCoord1 | kKmdIndex32;
  s.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  s.normals.assign(4, {0, 0, 1});
  s.colours.assign(4, {{255, 128, 64, 255}});
  s.texCoords[0] = {{{0, 0}}, {{1024, 0}}, {{0, -1024}}, {{1024, -1024}}};
  s.texCoords[1] = s.texCoords[0];
  s.indices = {0, 1, 2, 1, 3, 2};
  s.ranges = {{2, 0}};
  tools::KmdMaterialSource m;
  m.name = "layered";
  m.shader = "RIM1";
  m.layers = {{0, 0, 1, 1, 0, 0}, {1, 1, 2, 2, 100, -100}};
  s.materials = {m};
  tools::KmdMeshSource mesh;
  mesh.boxMax = Vec4(1, 1, 0, 1);
  mesh.words = {KmdDrawWord(kKmdDrawMaterial, 0), KmdDrawWord(kKmdDrawTriangles, 0)};
  s.meshes = {mesh};
  s.nodes = {{"root", Vec4(0, 0, 0, 1), -1}, {"tip", Vec4(0, 1, 0, 1), 0}};
  s.textureRefs = {0, 1};
  seeds.Add("kmd_model", tools::WriteKmd(s));

  tools::KmoSource motion;
  motion.floatKeys = false;
  motion.restTable = true;
  motion.frameCount = 20;
  for (const char* bone : {"root", "tip"}) {
    tools::KmoTrackSource track;
    track.bone = bone;
    track.channels[1] = {{0, 0.0f}, {10, 2.5f}, {20, 0.0f}};
    track.channels[4] = {{0, 0.0f}, {20, 1.5f}};
    track.channels[7] = {{5, 1.0f}, {15, 2.0f}};
    motion.tracks.push_back(track);
  }
  seeds.Add("kmo_motion", tools::WriteKmo(motion));
}

// Hit-part tables of character data: a body of two parts (a capsule between
// two bones and a sphere kept only while its part's gauge lasts) and a fan.
void AddHitPartTables(Seeds& seeds) {
  tools::HitPartSource body;
  body.entries = {tools::HitShape(
      1, {tools::HitPoint("hips"), tools::HitPoint("head", {tools::HitOffset(0, 5, 0)}), tools::HitRadius(40)})};
  tools::HitPartSource arm;
  arm.entries = {tools::HitShape(
      0, {tools::HitGaugeCondition(1, 1), tools::HitPoint("hand", {tools::HitModelSlot(2), tools::HitOffset(1, 2, 3)}),
          tools::HitRadius(20)})};
  seeds.Add("hit_part_table", tools::WriteHitPartTable({body, arm}));
  tools::HitPartSource fan;
  fan.entries = {tools::HitShape(
      2, {tools::HitPoint("root"), tools::HitHeight(100), tools::HitRadius(150), tools::HitAngle(1.5f)})};
  seeds.Add("hit_part_table", tools::WriteHitPartTable({fan}));
  // Records shared by several parents: a guarded sphere whose condition holds
  // the same gauge test twice at each of three levels, and a point whose
  // offset hangs under it twice.
  tools::HitRecordSource condition = tools::HitGaugeCondition(2, 1);
  for (int level = 0; level < 3; ++level) {
    tools::HitRecordSource next;
    next.type = 17;
    next.ints.assign(19, 0);
    condition.copies = 2;
    next.subs = {condition};
    condition = next;
  }
  tools::HitRecordSource offset = tools::HitOffset(0, 5, 0);
  offset.copies = 2;
  tools::HitPartSource shared;
  shared.entries = {tools::HitShape(0, {condition, tools::HitPoint("head", {offset}), tools::HitRadius(25)}),
                    tools::HitShape(0, {condition, tools::HitPoint("head", {offset}), tools::HitRadius(25)})};
  seeds.Add("hit_part_table", tools::WriteSharedHitPartTable({shared, shared}));
}

// Object data beyond the demo quest's: every section in one record, a
// section out of order, every shape, too long a kind name.
// Enemy scenes of both versions with every optional section, and sync rows:
// a plain one, one out of range and one of numbers that are not.
void AddEnemySeeds(Seeds& seeds) {
  tools::EnemySceneSource group;
  group.name = "EnmGroup2";
  group.block = "Group";
  group.size[0] = group.size[2] = 400;
  for (int i = 0; i < 3; ++i) {
    tools::EnemyEntrySource e;
    e.chara = "en0" + std::to_string(i) + "_00";
    e.costume = "c00";
    e.count = i;
    e.respawn = 1;
    e.dropFlag = i == 1;
    group.entries.push_back(e);
  }
  group.condition = {2, 1, 0, ""};
  group.secondOrFlag = 1;
  group.secondCondition = {5, 0, 0, "Flag"};
  group.end = tools::EventEndSource{2, 3, ""};
  tools::EnemySceneSource boss = group;
  boss.name = "EnmBoss";
  boss.block = "Solo";
  boss.entries.resize(1);
  boss.condition = {5, 0, 0, "Boss"};
  tools::EnemySceneSource bare;
  bare.name = "EnmSolo1";
  bare.end = tools::EventEndSource{5, 0, "Text"};
  for (std::uint8_t version : {0, 1})
    seeds.Add("enemy_scenes", Prefixed(version, tools::WriteEnemyScenes({group, boss, bare}, version ? 101 : 100)));
  EnemySyncRecord row{};
  row.key = 0x10000;
  row.action = 2;
  row.motionFrame = 3.5f;
  row.statusTimes[1] = 60.0f;
  for (float& g : row.gauges) g = 50.0f;
  row.lockOnSlot = 1;
  row.position[0] = 100;
  row.rotation[1] = 1.5f;
  auto add = [&](const EnemySyncRecord& r) {
    Bytes b(sizeof r);
    std::memcpy(b.data(), &r, sizeof r);
    seeds.Add("enemy_sync", b);
  };
  add(row);
  EnemySyncRecord wide = row;
  wide.action = 224;
  wide.lockOnSlot = 4;
  for (float& g : wide.gauges) g = 1e30f;
  add(wide);
  EnemySyncRecord odd = row;
  std::memset(odd.position, 0xff, sizeof odd.position);
  odd.motionFrame = -1e30f;
  add(odd);
}

void AddObjectData(Seeds& seeds) {
  using tools::GimmickSectionSource;
  auto section = [](const char* tag, std::vector<double> values) {
    GimmickSectionSource s;
    s.tag = tag;
    s.values = std::move(values);
    return s;
  };
  tools::GimmickSource all;
  all.kind = "barrier";
  GimmickSectionSource appear = section("AppearOut", {}), appear2 = section("AppearOut2", {1}),
                       end = section("EndOut", {});
  appear.condition = {0, 0, 0, ""};
  appear2.condition = {5, 0, 0, "Flag"};
  end.end = {0, 1, ""};
  all.sections = {section("Box", {0, 0, 0, 100, 100, 100}),
                  section("Sphere", {0, 0, 0, 40}),
                  section("Capsule", {0, 0, 0, 80, 20}),
                  section("ObjectOut", {1, 5, 0, 3, 0}),
                  section("EffectOut", {1}),
                  appear,
                  appear2,
                  end,
                  section("CameraOut", {})};
  tools::GimmickSource crate;
  crate.kind = "crate";
  crate.position[0] = 300;
  crate.sections = {section("EffectOut", {0}), section("ObjectOut", {0})};
  tools::GimmickSource door;
  door.kind = "door";
  door.rotation[1] = 90;
  tools::GimmickSource longName;
  longName.kind = std::string(40, 'x');
  seeds.Add("object_data", tools::WriteGimmickData({all, crate, door, longName}));
  seeds.Add("object_data", tools::WriteGimmickData({door, all, all}));
  // A barrier whose durability is negative and whose effect column lies past
  // 16 bits, and a crate whose column is past the table.
  tools::GimmickSource worn = all;
  worn.sections[3] = section("ObjectOut", {1, -40, 0, 1, 0});
  worn.sections[4] = section("EffectOut", {65536});
  tools::GimmickSource far = crate;
  far.sections = {section("ObjectOut", {1, -1, 0, 0, 0}), section("EffectOut", {65537})};
  seeds.Add("object_data", tools::WriteGimmickData({worn, far}));
}

// Stage events beyond the demo quests': every action in one record, every
// condition kind on an area, every end kind.
void AddStageEvents(Seeds& seeds) {
  using tools::EventActionSource;
  auto action = [](const char* name, std::vector<std::int32_t> ints, tools::EventConditionSource c = {},
                   const char* text = "") {
    EventActionSource a;
    a.name = name;
    a.ints = std::move(ints);
    a.condition = c;
    a.text = text;
    return a;
  };
  tools::StageEventSource all;
  all.type = "AreaWarp2";
  EventActionSource end = action("EndOut", {});
  end.end = {0, 3, ""};
  all.actions = {action("AdvEvent", {}, {0, 0, 0, ""}, "adv01"),
                 action("WarpOut", {1}),
                 action("WarpFloor", {2, 3}),
                 action("PosWarp", {1}),
                 action("PosRoom", {1, 2}, {}, "room"),
                 action("MissionOut", {1, 2, 3}),
                 action("AppearOut", {}),
                 action("AppearOut2", {1}, {5, 0, 0, "Flag"}),
                 end,
                 action("EffectOut", {0, 1}),
                 action("StateChange", {2}),
                 action("WarpMenu", {1}),
                 action("TutorialOut", {1}),
                 action("EscapeOut", {1}),
                 action("ItemOut", {1})};
  seeds.Add("stage_events", tools::WriteStageEvents({all}));
  std::vector<tools::StageEventSource> conditions;
  for (int kind = 0; kind <= 19; ++kind) {
    tools::StageEventSource e;
    e.type = "AreaCheck" + std::to_string(kind);
    e.scale[0] = e.scale[1] = e.scale[2] = 100;
    tools::EventConditionSource c{kind, 1, 4, "Flag"};
    e.actions = {action("ItemOut", {kind}, c)};
    conditions.push_back(e);
  }
  seeds.Add("stage_events", tools::WriteStageEvents(conditions));
  std::vector<tools::StageEventSource> ends;
  for (int kind = 0; kind <= 10; ++kind) {
    tools::StageEventSource e;
    e.type = "Effect" + std::to_string(kind);
    EventActionSource a = action("EndOut", {});
    a.end = {kind, 1, "Name"};
    e.actions = {a, action("EffectOut", {0, 0})};
    ends.push_back(e);
  }
  seeds.Add("stage_events", tools::WriteStageEvents(ends));
}

// Inputs the demo data has no file of: the face-rig model in its other
// layouts, expression texts, a movie small enough to mutate, an input
// recording and the statistics store's two modes.
void AddOtherLayouts(Seeds& seeds, const fs::path& data_src, const fs::path& scratch) {
  std::ifstream rig_text(data_src / "portrait" / "mp02_pose00.txt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(rig_text)), std::istreambuf_iterator<char>());
  try {
    facerig_tools::FaceModelSource rig = facerig_tools::ParseFaceModelText(text);
    for (std::int32_t version : {kFaceModelNewestVersion, 36, 32, 25, 21, 7}) {
      for (bool big : {false, true}) {
        rig.version = version;
        rig.bigEndian = big;
        try {
          seeds.Add("facerig_model", facerig_tools::WriteFaceModel(rig));
        } catch (const std::exception&) {
          // that version cannot hold this rig; the others still make seeds
        }
      }
    }
    rig.version = kFaceModelNewestVersion;
    rig.bigEndian = false;
    rig.hasBakedTail = true;
    rig.bakedTail = {1, 2, 3, 4};
    try {
      seeds.Add("facerig_model", facerig_tools::WriteFaceModel(rig));
    } catch (const std::exception&) {
      // no baked tail in this layout
    }
  } catch (const std::exception& e) {
    LOG_ERROR("seeds", "face rig source: %s", e.what());
  }

  for (int version : {0, 4}) {
    facerig_tools::FaceAnimSource anim;
    anim.version = version;
    anim.expressions.resize(version == 0 ? 16 : 3);
    for (std::size_t i = 0; i < anim.expressions.size() && version >= 2; ++i)
      anim.names.push_back("expr" + std::to_string(i));
    const std::string written = facerig_tools::WriteFaceAnim(anim);
    seeds.Add("faceanim", Bytes(written.begin(), written.end()));
  }

  // Glasses: the demo block and outline text, and the text as a block; the
  // overlays' point list.
  {
    seeds.Add("facerig_glasses", facerig_tools::WriteGlassesBlock(facerig_tools::DemoGlasses()));
    const std::string outlines = facerig_tools::WriteLensOutlineText(facerig_tools::DemoLensOutlines());
    seeds.Add("facerig_glasses", Bytes(outlines.begin(), outlines.end()));
    const std::string guide = facerig_tools::WritePointListText(facerig_tools::DemoHairGuide());
    seeds.Add("facerig_overlay", Bytes(guide.begin(), guide.end()));
  }

  const fs::path clip = scratch / "seed_clip.mp4";
  if (WriteDemoMovie(clip.string(), 64, 36, 10, 6, 0x3a5fcd, 440.0f)) {
    std::ifstream in(clip, std::ios::binary);
    seeds.Add("movie", Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }

  recording::InputRecording rec;
  rec.calendarStart = 1700000000;
  for (int f = 0; f < 3; ++f) {
    recording::Frame frame;
    frame.stateHash = 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(f + 1);
    recording::Entry key;
    key.op = recording::EntryOp::KeyboardRead;
    key.result = 1;
    key.payload[f] = 0x10;
    recording::Entry message;
    message.op = recording::EntryOp::Message;
    message.payload[0] = 1;
    frame.entries = {key, message};
    rec.frames.push_back(frame);
  }
  seeds.Add("input_recording", recording::EncodeRecording(rec));

  seeds.Add("online_stats_store", Bytes{1, 0, 0, 0});
  seeds.Add("online_stats_store", Bytes{0, 'S', 'Q', 'L'});
}

// Step lists for the lobby dispatch fuzzer: the packets a room exchanges
// (game packets of each length, the owner's map from the game's own writer, a
// leave) and the lobby data an owner publishes.
void AddLobbySteps(Seeds& seeds) {
  const auto packet = [](std::uint8_t sender, std::size_t length, std::uint8_t fill) {
    Bytes out = {0, sender, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)};
    out.insert(out.end(), length, fill);
    return out;
  };
  const auto data = [](int key, const std::string& text) {
    Bytes out;
    out.push_back(1);
    out.push_back(static_cast<std::uint8_t>(key));
    out.push_back(static_cast<std::uint8_t>(text.size()));
    for (const char c : text) out.push_back(static_cast<std::uint8_t>(c));
    return out;
  };

  Bytes frames = {2, 2, 2};
  // Game packets from the owner (sender 0) and member C (sender 2), each length.
  Bytes game;
  for (std::size_t length : {0, 4, 536, 636})
    for (std::uint8_t sender : {0, 2}) {
      const Bytes p = packet(sender, length, 0xFF);
      game.insert(game.end(), p.begin(), p.end());
    }
  seeds.Add("lobby_dispatch", game);
  // A map as the owner sends it, then the same bytes from C.
  std::uint64_t map[net::kMemberMapEntries] = {};
  map[0] = 1;
  map[1] = 2;
  Bytes encoded(net::kMemberMapBytes);
  net::EncodeMemberMap(map, encoded.data());
  for (std::uint8_t sender : {0, 2}) {
    Bytes p = packet(sender, encoded.size(), 0);
    std::copy(encoded.begin(), encoded.end(), p.end() - static_cast<std::ptrdiff_t>(encoded.size()));
    seeds.Add("lobby_dispatch", p);
  }
  seeds.Add("lobby_dispatch", Bytes{5, 0, 1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2});
  // Leave packets from a member and from the owner; the stranger joining.
  Bytes leave = packet(2, 1, 0);
  const Bytes owner_leave = packet(0, 1, 0);
  leave.insert(leave.end(), owner_leave.begin(), owner_leave.end());
  seeds.Add("lobby_dispatch", leave);
  Bytes crowd = {3, 2, 4, 0};
  crowd.insert(crowd.end(), frames.begin(), frames.end());
  seeds.Add("lobby_dispatch", crowd);
  // Lobby data as an owner writes it, and text that is not a number.
  Bytes room;
  for (const auto& [key, text] : std::vector<std::pair<int, std::string>>{{net::kKeyOpen, "1"},
                                                                          {net::kKeyOwnerId, "18446744073709551615"},
                                                                          {net::kKeyOwnerName, "Palorina"},
                                                                          {net::kKeyPassword, "abc"},
                                                                          {net::kKeyFirstInt, "103"},
                                                                          {net::kKeyFirstInt + 1, "-7"},
                                                                          {net::kKeyText13, "\xE3\x81\x82\xE3\x81\x84"},
                                                                          {net::kKeyOpen, "0x1"}}) {
    const Bytes d = data(key, text);
    room.insert(room.end(), d.begin(), d.end());
  }
  room.insert(room.end(), frames.begin(), frames.end());
  seeds.Add("lobby_dispatch", room);
}

// Each demo script with the demo's script tables 0-3, framed as the script
// fuzzer reads them: four tables, each a 16-bit little-endian length and its
// bytes, then the script.
// Step lists for the LAN backend fuzzer: a hostile endpoint joining the
// owner's lobby and sending a packet, greeting the member as the owner or as a
// stranger and sending member lists, searching, and opening silent connections.
void AddLanBackendSteps(Seeds& seeds) {
  const Bytes packet = {7, 0, 0x41, 0x42};  // a packet message on channel 0
  Bytes join = {0, 0, 0, 7, 0, 1, 0, 3, 1, 0, 1, 'z', 7, 0, 3, 0, 3, 0, 2, 0, 1, 4, 0};
  join.insert(join.end(), packet.begin(), packet.end());
  join.push_back(1);
  seeds.Add("lan_backend", join);
  seeds.Add("lan_backend", Bytes{0, 0, 1, 7, 0, 1, 0, 0, 2, 0, 0, 7, 0, 3, 0, 0, 0, 2, 3, 1, 1, 1, 1, 3, 3});
  seeds.Add("lan_backend", Bytes{0, 0, 1, 7, 0, 1, 0, 4, 2, 0, 0, 7, 0, 3, 0, 0, 0, 2, 3, 4, 0, 1, 4, 6, 0});
  seeds.Add("lan_backend", Bytes{5, 0, 0, 9, 4, 0, 0, 5, 0, 1, 0, 0, 0, 0});
  seeds.Add("lan_backend", Bytes{0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 7, 0});
}

void AddAdvScripts(Seeds& seeds, const std::map<std::string, Bytes>& tables, const std::vector<Bytes>& scripts) {
  Bytes framed;
  for (const char* name : {"T00", "T01", "T02", "T03"}) {
    const auto t = tables.find(name);
    const Bytes table = t == tables.end() ? Bytes() : t->second;
    if (table.size() > 0xFFFF) return;
    framed.push_back(static_cast<std::uint8_t>(table.size()));
    framed.push_back(static_cast<std::uint8_t>(table.size() >> 8));
    framed.insert(framed.end(), table.begin(), table.end());
  }
  for (const Bytes& script : scripts) {
    Bytes seed = framed;
    seed.insert(seed.end(), script.begin(), script.end());
    seeds.Add("adv_script", seed);
  }
}

// The messages of the demo scripts' speech commands (the third field of a
// line holding the speech keyword, Shift-JIS, fields split at the full-width
// colon), alone and framed with the colour escapes and line breaks the
// interpreter writes around them.
void AddMessageTexts(Seeds& seeds, const std::vector<Bytes>& scripts) {
  const Bytes speech = {0x91, 0xE4, 0x8E, 0x8C};
  const Bytes colon = {0x81, 0x46};
  int budget = 24;
  for (const Bytes& script : scripts) {
    std::size_t start = 0;
    while (start < script.size() && budget > 0) {
      std::size_t end = start;
      while (end < script.size() && script[end] != '\n') ++end;
      const Bytes line(script.begin() + static_cast<std::ptrdiff_t>(start),
                       script.begin() + static_cast<std::ptrdiff_t>(end));
      start = end + 1;
      if (std::search(line.begin(), line.end(), speech.begin(), speech.end()) == line.end()) continue;
      // Field boundaries, stepping over double-byte characters whole.
      std::vector<std::size_t> cuts;
      for (std::size_t i = 0; i < line.size();) {
        const std::uint8_t c = line[i];
        const bool lead = (c >= 0x81 && c <= 0x9F) || c >= 0xE0;
        if (lead && i + 1 < line.size() && line[i] == colon[0] && line[i + 1] == colon[1]) cuts.push_back(i);
        i += lead ? 2 : 1;
      }
      if (cuts.size() < 3) continue;
      const Bytes message(line.begin() + static_cast<std::ptrdiff_t>(cuts[1] + 2),
                          line.begin() + static_cast<std::ptrdiff_t>(cuts[2]));
      seeds.Add("message_text", message);
      const std::string red =
                            "\x07"
                            "cff0000ff",
                        reset = "\x07r";
      Bytes framed(red.begin(), red.end());
      framed.insert(framed.end(), message.begin(), message.end());
      framed.push_back('\n');
      framed.insert(framed.end(), message.begin(), message.end());
      framed.insert(framed.end(), reset.begin(), reset.end());
      framed.insert(framed.end(), message.begin(), message.end());
      seeds.Add("message_text", framed);
      --budget;
    }
  }
}

}  // namespace

// Every effect and effect model source, whether or not a manifest uses it
// yet, and a blob of 16-bit names.
void AddEffectSources(Seeds& seeds, const fs::path& data_src) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::directory_iterator(data_src / "effects", ec); !ec && it != fs::directory_iterator();
       it.increment(ec))
    files.push_back(it->path());
  std::sort(files.begin(), files.end());
  for (const fs::path& path : files) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (path.extension() == ".fxt") {
      fx_tools::Effect effect = fx_tools::ParseEffectText(text);
      seeds.Add("effect_data", fx_tools::WriteEffectData(effect));
      effect.wide_names = true;
      seeds.Add("effect_data", fx_tools::WriteEffectData(effect));
    } else if (path.extension() == ".fxm") {
      seeds.Add("effect_model", fx_tools::WriteModelData(fx_tools::ParseModelText(text)));
    }
  }
}

// The effect shader pack, cut down to a few programs.
void AddEffectShaderPack(Seeds& seeds, const fs::path& data_src) {
  fxrt_pack::Pack pack;
  std::string error;
  if (!fxrt_pack::BuildPack((data_src / "fxrt").string(), &pack, &error)) {
    LOG_ERROR("seeds", "effect shader pack: %s", error.c_str());
    return;
  }
  seeds.Add("effect_shader_pack", fxrt_pack::FuzzSeed(pack));
}

// Step lists for the member table fuzzer: game packets as members send them in
// the room and in a quest, from each member and the loop-back, with frames
// between, and the leaving phase.
void AddMemberTableSteps(Seeds& seeds) {
  const auto step = [](std::uint8_t sender, const Bytes& packet) {
    Bytes out = {0, sender, static_cast<std::uint8_t>(packet.size()), static_cast<std::uint8_t>(packet.size() >> 8)};
    out.insert(out.end(), packet.begin(), packet.end());
    return out;
  };
  Bytes room = {2, 8, 0, 1};
  for (std::uint8_t sender : {0, 1, 2}) {
    const Bytes p = step(sender, WriteGamePacket(8, 1, PatternedPayload(532, sender)));
    room.insert(room.end(), p.begin(), p.end());
  }
  seeds.Add("net_member_table", room);
  Bytes quest = {2, 10, 0};
  for (std::uint8_t sender : {0, 2, 3}) {
    const Bytes p = step(sender, WriteGamePacket(10, 0, PatternedPayload(632, sender)));
    quest.insert(quest.end(), p.begin(), p.end());
    quest.push_back(1);
  }
  seeds.Add("net_member_table", quest);
  Bytes leaving = step(2, WriteGamePacket(7, 0));
  leaving.push_back(1);
  const Bytes header_only = step(0, WriteGamePacket(5, 0));
  leaving.insert(leaving.end(), header_only.begin(), header_only.end());
  seeds.Add("net_member_table", leaving);
}

// Received stage payloads for the payload fuzzer: a sender slot, the room's
// presence and host byte, then the 632 bytes as the game writes them (with
// messages, a paused member asking to resume, a member at the end).
void AddStagePayloads(Seeds& seeds) {
  const auto seed = [&](std::uint8_t slot, std::uint8_t room, const StagePayloadContents& c) {
    Bytes out = {slot, room};
    Bytes payload(kStagePayloadBytes, 0);
    WriteStagePayload(c, payload.data());
    out.insert(out.end(), payload.begin(), payload.end());
    seeds.Add("stage_payload", out);
  };
  StagePayloadContents start;
  start.record.sync = kSyncReadyToStart;
  start.messageCount = 3;
  for (int i = 0; i < 3; ++i) start.messages[i] = OnlineMessage{10 + i, static_cast<std::int16_t>(i)};
  for (int i = 0; i < kPartyStateBytes; ++i) start.partyState[i] = static_cast<unsigned char>(i);
  seed(1, 0x16, start);
  StagePayloadContents paused;
  paused.record = StageMemberRecord{kSyncReadyToStart, 0, 1, 1, 12, 3};
  seed(2, 0x2E, paused);
  StagePayloadContents end;
  end.record = StageMemberRecord{kSyncReachedEnd, 1, 0, 0, 40, 0};
  for (auto& record : end.syncRecords) record[0] = 1;
  seed(3, 0x3E, end);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    LOG_ERROR("seeds", "usage: make_seeds <data_src folder> <output folder>");
    return 2;
  }
  LogSetLevel(LogLevel::Error);
  const fs::path out = argv[2];
  std::error_code ec;
  fs::remove_all(out, ec);
  fs::create_directories(out);
  const fs::path scratch = out / ".build";
  Seeds seeds(out);
  std::map<std::string, Bytes> font, scenario_tables;
  std::vector<Bytes> scenario_scripts;
  std::map<std::string, std::vector<Bytes>> chara_entries;
  int text_budget = 16;
  int equip_index = 0;
  RegisterCoreDemoGenerators();
  SetGeneratorOutputObserver([&](const std::string& generator, const std::string& name, const Bytes& bytes) {
    Route(seeds, generator, name, bytes, font, &text_budget, &equip_index);
    if (generator == "scenario-table") scenario_tables[name] = bytes;
    if (generator == "scenario-script") scenario_scripts.push_back(bytes);
    if (generator == "chara-entry") chara_entries[name].push_back(bytes);
  });
  try {
    BuildDemoData(argv[1], scratch.string());
  } catch (const std::exception& e) {
    LOG_ERROR("seeds", "the demo data could not be built: %s", e.what());
    return 1;
  }
  SetGeneratorOutputObserver(nullptr);
  AddDataFiles(seeds, scratch);
  AddFont(seeds, font);
  AddAdvScripts(seeds, scenario_tables, scenario_scripts);
  AddMessageTexts(seeds, scenario_scripts);
  FileTableInit();
  AddGameWrites(seeds, scratch);
  AddLanMessages(seeds);
  AddChatEntries(seeds);
  AddPartyStates(seeds);
  AddQuestChatSteps(seeds);
  AddRoomExchangeFrames(seeds);
  AddCommonAttackBlocks(seeds);
  AddExtremeCharaTables(seeds);
  AddSmallPictures(seeds);
  AddEffectSources(seeds, argv[1]);
  AddEffectShaderPack(seeds, argv[1]);
  AddModelLayouts(seeds);
  AddHitPartTables(seeds);
  AddCharaArchives(seeds, chara_entries);
  AddFacialBlocks(seeds, chara_entries);
  AddAccessoryPlacements(seeds, chara_entries);
  AddStageEvents(seeds);
  AddEnemySeeds(seeds);
  AddObjectData(seeds);
  AddOtherLayouts(seeds, argv[1], scratch);
  AddLobbySteps(seeds);
  AddMemberTableSteps(seeds);
  AddStagePayloads(seeds);
  AddLanBackendSteps(seeds);
  fs::remove_all(scratch, ec);
  LOG_INFO("seeds", "%d seeds written to %s", seeds.total(), out.c_str());
  return 0;
}
