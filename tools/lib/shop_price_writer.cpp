/*
 * Turns source lines into the shop's price-list and recipe files. ParseShopPriceSource sorts the
 * lines into offer rows and recipe rows and leaves the capacity and material limits to
 * BuildShopPriceFiles, which groups offers by list, hashes the names and calls the two record
 * writers. Source order becomes record order, and the recipe file follows the price lists.
 */
#include "lib/shop_price_writer.h"

#include <sstream>

#include "core/name_hash.h"

namespace {

// Words read from a source line cannot be empty, so "-" is how a source asks for key 0.
NameKey Key(const std::string& s) { return s.empty() || s == "-" ? 0 : NameHash(s.c_str()); }

void PutHeader(Bytes& b, int countByte) {
  b.push_back(static_cast<std::uint8_t>(countByte));
  b.push_back(0);
  b.push_back(0);
  b.push_back(0);
}

}  // namespace

// countByte is written as given and need not match entries.size(). Each offer adds three 32-bit
// words, so two offers make a file of 4 + 24 = 28 bytes.
Bytes BuildShopPriceFile(int countByte, const std::vector<ShopPriceEntry>& entries) {
  Bytes b;
  PutHeader(b, countByte);
  for (const ShopPriceEntry& e : entries) {
    PutU32(b, static_cast<std::uint32_t>(e.buyPrice));
    PutU32(b, static_cast<std::uint32_t>(e.sellPrice));
    PutU32(b, e.key);
  }
  return b;
}

Bytes BuildFusionRecipeFile(int countByte, const std::vector<FusionRecipe>& recipes) {
  Bytes b;
  PutHeader(b, countByte);
  for (const FusionRecipe& r : recipes) {
    PutU32(b, r.productKey);
    PutU32(b, static_cast<std::uint32_t>(r.fee));
    // Every material slot is written, used or not, with the keys before the counts, so recipes
    // have a fixed size.
    for (std::uint32_t k : r.materialKeys) PutU32(b, k);
    for (std::int32_t c : r.materialCounts) PutU32(b, static_cast<std::uint32_t>(c));
  }
  return b;
}

bool BuildShopPriceFiles(const std::vector<ShopPriceRow>& rows, const std::vector<FusionRecipeRow>& recipes,
                         std::vector<Bytes>* files, std::string* error) {
  std::vector<ShopPriceEntry> lists[kShopCategoryCount];
  for (const ShopPriceRow& r : rows) {
    if (r.list < 0 || r.list >= kShopCategoryCount) {
      *error = "shop price row of list " + std::to_string(r.list) + ": no such list";
      return false;
    }
    lists[r.list].push_back({r.buy, r.sell, Key(r.key)});
  }
  // A bad list number returns before this line and leaves *files alone. Later failures leave it
  // partly filled: if list 2 is too long, it holds the files of lists 0 and 1.
  files->clear();
  for (int c = 0; c < kShopCategoryCount; ++c) {
    // Item entry i prices kind i + 1, and kinds end at 18.
    const int capacity = c == kShopItems ? kItemEntryLimit : kShopCategoryCapacity[c];
    if (static_cast<int>(lists[c].size()) > capacity) {
      *error = "shop price list " + std::to_string(c) + " has " + std::to_string(lists[c].size()) +
               " entries; the shop keeps " + std::to_string(capacity);
      return false;
    }
    files->push_back(BuildShopPriceFile(static_cast<int>(lists[c].size()), lists[c]));
  }
  if (static_cast<int>(recipes.size()) > kShopFusionCapacity) {
    *error = "too many fusion recipes";
    return false;
  }
  std::vector<FusionRecipe> out;
  for (const FusionRecipeRow& r : recipes) {
    // Must come before the copy loop below, which indexes fixed arrays by material number.
    if (r.materials.size() > kFusionMaterialCount) {
      *error = "recipe of " + r.product + " has more than five materials";
      return false;
    }
    // Zeroed first, so unused material slots keep key 0 and count 0.
    FusionRecipe f{};
    f.productKey = Key(r.product);
    f.fee = r.fee;
    for (std::size_t k = 0; k < r.materials.size(); ++k) {
      if (r.materials[k].second < 0 || r.materials[k].second > kFusionMaterialMax) {
        *error = "recipe of " + r.product + " needs " + std::to_string(r.materials[k].second) + " of a code";
        return false;
      }
      f.materialKeys[k] = Key(r.materials[k].first);
      f.materialCounts[k] = r.materials[k].second;
    }
    out.push_back(f);
  }
  files->push_back(BuildFusionRecipeFile(static_cast<int>(out.size()), out));
  return true;
}

bool ParseShopPriceSource(const std::string& text, std::vector<ShopPriceRow>* rows,
                          std::vector<FusionRecipeRow>* recipes, std::string* error) {
  static const char* const kLists[kShopCategoryCount] = {"weapon", "item", "accessory", "program", "code"};
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counts blank and comment lines too, so messages give the line as an editor shows it.
    ++number;
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string kind;
    if (!(words >> kind)) continue;
    const std::string where = "shop price line " + std::to_string(number);
    if (kind == "recipe") {
      FusionRecipeRow r;
      if (!(words >> r.product >> r.fee)) {
        *error = where + ": want recipe <product> <fee> <code> <count> ...";
        return false;
      }
      std::string code;
      int count = 0;
      // Reads pairs until the line ends: "ore 3 wire 2" gives two materials. A recipe without
      // materials is accepted.
      while (words >> code) {
        if (!(words >> count)) {
          *error = where + ": material " + code + " has no count";
          return false;
        }
        r.materials.emplace_back(code, count);
      }
      // Rows and recipes are appended without clearing, and those read before a bad line stay in
      // the caller's vectors.
      recipes->push_back(r);
      continue;
    }
    ShopPriceRow r;
    r.list = -1;
    // The position in kLists is the list number, so "accessory" becomes 2; an unknown word leaves
    // -1 and is refused below.
    for (int c = 0; c < kShopCategoryCount; ++c)
      if (kind == kLists[c]) r.list = c;
    std::string rest;
    // The last read must fail: a word after the key makes the line an error.
    if (r.list < 0 || !(words >> r.buy >> r.sell >> r.key) || (words >> rest)) {
      *error = where + ": want <weapon|item|accessory|program|code> <buy> <sell> <key>";
      return false;
    }
    rows->push_back(r);
  }
  return true;
}
