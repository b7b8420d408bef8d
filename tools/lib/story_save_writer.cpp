/*
 * Builds a save image by running the game's own record code in this process. It installs the game
 * tables, starts a new record, lets each source line change it, and wraps the resulting bytes with
 * a title, description and date. The record and tables are process-wide state, so two builds must
 * not overlap, nor may other code use the record meanwhile. Lines take effect in the order they
 * are read, and some depend on earlier ones. Both the tables and the record are undone on leaving,
 * even when a line throws.
 */
#include "lib/story_save_writer.h"

#include <array>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "flow/save_files.h"
#include "gamedata/chara_params.h"
#include "gamedata/equip_tables.h"
#include "gamedata/game_record.h"
#include "gamedata/game_vars.h"
#include "gamedata/inventory.h"
#include "gamedata/program_slots.h"
#include "core/name_hash.h"
#include "lib/database_writer.h"
#include "lib/font_asset.h"
#include "lib/gamedata_tables.h"
#include "lib/save_image_writer.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A failed conversion leaves `used` at 0, so it meets the same error as a word with trailing
// characters. The message has no line number because the caller's catch adds it.
int ToInt(const std::string& word) {
  std::size_t used = 0;
  long v = 0;
  try {
    v = std::stol(word, &used, 0);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != word.size()) throw std::runtime_error("not a number: " + word);
  return static_cast<int>(v);
}

// The game's tables installed for as long as the record is built: the new-game
// record reads its defaults from them. The builder's process holds no tables
// of its own, so they are taken away again afterwards.
class InstalledTables {
 public:
  // Everything that can fail on bad sources is done before the first table is installed. The
  // destructor does not run for a constructor that throws, so a throw after that point would leave
  // tables behind.
  explicit InstalledTables(const std::string& dir) {
    std::vector<GameDataBlock> tables, texts;
    std::string error;
    if (!BuildGameDataBlocks(dir, &tables, &texts, &error)) throw std::runtime_error(error);
    for (GameDataBlock& b : tables)
      if (b.name == "FLAG") flag_ = std::move(b.data);
    if (flag_.empty()) throw std::runtime_error("no FLAG table in " + dir);
    if (!ParseDatabaseSources(ReadFile(dir + "/quest.txt"), ReadFile(dir + "/equip.txt"),
                              ReadFile(dir + "/chara_param.txt"), &database_, &error))
      throw std::runtime_error(error);
    InstallGameVarTable(flag_.data(), static_cast<int>(flag_.size()));
    for (int t = 0; t < kEquipTableCount && t < static_cast<int>(database_.equip.size()); ++t)
      BindEquipTableBlock(t, database_.equip[size_t(t)].data(), static_cast<int>(database_.equip[size_t(t)].size()));
    BindCharaParamTable(database_.charaParams.data(), static_cast<int>(database_.charaParams.size()));
  }
  // Clears all the equipment tables, including those for which the sources gave no block.
  ~InstalledTables() {
    for (int t = 0; t < kEquipTableCount; ++t) BindEquipTable(t, nullptr, 0);
    UnbindCharaParamTable();
    UninstallGameVarTable();
  }
  // A copy's destructor would take the tables away while the other object still counted on them.
  InstalledTables(const InstalledTables&) = delete;
  InstalledTables& operator=(const InstalledTables&) = delete;

 private:
  // The installed tables are handed over by pointer, so these buffers live as long as the object
  // does.
  std::vector<uint8_t> flag_;
  DatabaseBlocks database_;
};

// The record of a character 0-13 (its second form is its record's second half).
CharaSaveRecord& CharaRecord(const std::string& word) {
  const int id = ToInt(word);
  if (id < 0 || id >= kCharaCount) throw std::runtime_error("no character " + word);
  return *GetCharaSaveRecord(id);
}

// Returns a pointer into the form, so the caller's assignment changes the record itself. "acc2"
// picks accessoryKeys[2], from '2' - '0'.
int32_t* EquipSlot(FormHalf& form, const std::string& slot) {
  if (slot == "weapon") return &form.weaponKey;
  if (slot == "costume") return &form.costumeKey;
  if (slot == "head") return &form.table2Key;
  if (slot == "parts") return &form.processorKey;
  if (slot.size() == 4 && slot.compare(0, 3, "acc") == 0 && slot[3] >= '0' && slot[3] <= '4')
    return &form.accessoryKeys[slot[3] - '0'];
  throw std::runtime_error("no equipment slot " + slot);
}

}  // namespace

Bytes BuildStorySaveImage(const std::string& gameDir, const std::string& source) {
  // The record is built in the process's own story record; whatever it held
  // before is put back.
  const auto* live = reinterpret_cast<const std::uint8_t*>(GetGameRecord());
  // The copy has to be taken before InitGameRecord overwrites the record.
  const Bytes before(live, live + GetGameRecordSize());
  // Puts the old bytes back on every way out, exceptions included. It only refers to `before`,
  // which is declared earlier and therefore outlives it.
  struct Restore {
    const Bytes& bytes;
    ~Restore() { std::memcpy(GetGameRecord(), bytes.data(), bytes.size()); }
  } restore{before};
  // Must come before InitGameRecord, which needs the tables for its defaults. Being declared after
  // `restore`, it is destroyed first, so the old record is put back last. The image is built in
  // the return statement, before either destructor runs.
  InstalledTables tables(gameDir);
  InitGameRecord(false);
  std::string description;
  // Used when the source has no date line; the clock is never read here.
  std::array<int, 6> date = {2026, 1, 1, 12, 0, 0};
  std::istringstream in(source);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string kind;
    if (!(words >> kind)) continue;
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    try {
      // Most branches test the word count together with the kind, so a known kind with a missing
      // word falls through to the error in the last branch.
      if (kind == "description") {
        // Taken from the line and not from the split words, so spacing inside the text survives:
        // "description Old  town" keeps both spaces. Since comments are already cut, the text
        // cannot contain '#'.
        const std::size_t from = line.find_first_not_of(" \t", line.find(kind) + kind.size());
        const std::size_t to = line.find_last_not_of(" \t\r");
        description = from == std::string::npos ? "" : line.substr(from, to + 1 - from);
      } else if (kind == "date" && w.size() == 6) {
        for (int i = 0; i < 6; ++i) date[size_t(i)] = ToInt(w[size_t(i)]);
      } else if (kind == "var" && w.size() == 2) {
        const GameVarDef* def = FindGameVarDef(w[0].c_str());
        if (!def) throw std::runtime_error("unknown variable " + w[0]);
        // Refused before anything is set, because a variable of another bank would not travel with
        // this slot's record.
        if (def->bank != 1) throw std::runtime_error(w[0] + " is not kept in the story slot");
        SetGameVar(w[0].c_str(), ToInt(w[1]));
      } else if (kind == "equip" && w.size() == 4) {
        CharaSaveRecord& r = CharaRecord(w[0]);
        if (w[1] != "A" && w[1] != "B") throw std::runtime_error("the form is A or B, not " + w[1]);
        // A reference, so the key lands in the record. "-" stores key 0; any other word is stored
        // as its hash.
        FormHalf& form = w[1] == "A" ? r.formA : r.formB;
        *EquipSlot(form, w[2]) = w[3] == "-" ? 0 : static_cast<int32_t>(NameHash(w[3].c_str()));
      } else if (kind == "points" && w.size() == 2) {
        const int points = ToInt(w[1]);
        if (points < 0 || points > kCharaPointsMax) throw std::runtime_error("points outside 0 to 9999999");
        CharaRecord(w[0]).points = points;
      } else if (kind == "abilities" && w.size() == 5) {
        CharaSaveRecord& r = CharaRecord(w[0]);
        for (int i = 0; i < 4; ++i) {
          const int count = ToInt(w[size_t(i) + 1]);
          // The first three counts may reach kAbilityMax, the fourth only half of it. The values
          // start at word 1, after the character.
          if (count < 0 || count > (i < 3 ? kAbilityMax : kAbilityMax / 2))
            throw std::runtime_error("distributed count outside its row: " + w[size_t(i) + 1]);
          r.abilities[i] = static_cast<uint8_t>(count);
        }
      } else if (kind == "program" && w.size() == 2) {
        const int n = ToInt(w[0]), count = ToInt(w[1]);
        if (n < 0 || n >= kProgramCount || count < 0 || count > kStockMax)
          throw std::runtime_error("program or stock out of range: " + w[0] + " " + w[1]);
        // Adds to the stock the record already has, so repeated lines for one program accumulate.
        for (int i = 0; i < count; ++i) AddProgram(n);
      } else if (kind == "install" && w.size() == 3) {
        const NameKey weapon = NameHash(w[0].c_str());
        const int slot = ToInt(w[1]), id = ToInt(w[2]);
        // Program ids count from 1 here, while the "program" line counts from 0, so the two ranges
        // differ by one. The weapon must be one that GetEquipSlotIndex finds.
        if (GetEquipSlotIndex(weapon) < 0 || slot < 0 || slot >= kProgramSlotsPerEquip || id < 1 || id > kProgramCount)
          throw std::runtime_error("no such weapon, slot or program: " + w[0] + " " + w[1] + " " + w[2]);
        InstallProgram(weapon, slot, id);
      } else if (kind == "money" && w.size() == 1) {
        const int money = ToInt(w[0]);
        if (money < 0 || money > kMoneyMax) throw std::runtime_error("money outside 0 to 9999999");
        SetMoneyField(money);
      } else if (kind == "item" && w.size() == 2) {
        const int item = ToInt(w[0]), count = ToInt(w[1]);
        if (item <= 0 || item >= kItemKindCount) throw std::runtime_error("no item kind " + w[0]);
        if (count < 0 || count > GetItemCarryLimit(item)) throw std::runtime_error("item count past its maximum");
        ItemRecord* r = GetItemRecord(item);
        // Both fields change together: "item 5 3" stores 5 and 3, while "item 5 0" stores 0 and 0.
        r->unknown = static_cast<int16_t>(count > 0 ? item : 0);
        r->count = static_cast<int16_t>(count);
      } else if (kind == "code" && w.size() == 2) {
        const int code = ToInt(w[0]), count = ToInt(w[1]);
        if (code < 0 || code >= kCodeCount) throw std::runtime_error("no code " + w[0]);
        if (count < 0 || count > kStockMax) throw std::runtime_error("code stock outside 0 to 99");
        *GetMaterialCountCell(code) = static_cast<int16_t>(count);
      } else if (kind == "carry" && w.size() == 3) {
        const int slot = ToInt(w[0]), item = ToInt(w[1]), count = ToInt(w[2]);
        // The count is checked against what is owned at this moment, so the "item" line that
        // grants it has to come first: "item 4 3" and then "carry 0 4 2" passes.
        if (slot < 0 || slot >= kItemSlotCount || item < 1 || item >= kItemKindCount || count < 0 ||
            count > GetItemCount(item) || FindItemSlot(item) >= 0)
          throw std::runtime_error("no such slot, an item not owned or already carried, or too many: " + w[0] + " " +
                                   w[1] + " " + w[2]);
        SetItemSlot(slot, item);
        SetItemPlacedCount(item, count);
      } else if (kind == "clears" && w.size() == 1) {
        GetGameRecord()->storyClearCount = ToInt(w[0]);
      } else {
        throw std::runtime_error("unknown line or wrong word count: " + kind);
      }
    } catch (const std::exception& e) {
      throw std::runtime_error("save source line " + std::to_string(number) + ": " + e.what());
    }
  }
  // The slot list shows the line as it stands, in the game's Shift-JIS.
  return BuildSaveImage(kSaveTitle, tools::Utf8ToCp932(description), Bytes(live, live + GetGameRecordSize()), date);
}
