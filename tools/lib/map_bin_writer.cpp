/*
 * Packs five floats given as command words into a field map's bounds, and reads the bytes back
 * with ReadMapBin before returning them, so that bounds the reader refuses stop the generator
 * instead of reaching a pack.
 */
#include "lib/map_bin_writer.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "lib/demo_manifest.h"

namespace tools {

Bytes WriteMapBin(const MapBinRecord& record) {
  Bytes b;
  // The order of this list is the order in the file: four bytes a value, 20 in all.
  for (const float f : {record.minX, record.minZ, record.maxX, record.maxZ, record.zoomScale}) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    PutU32(b, bits);
  }
  return b;
}

}  // namespace tools

namespace {

std::vector<std::pair<std::string, Bytes>> MapBounds(const std::string& name, const GeneratorCall& call) {
  if (call.args.size() != 5) throw std::runtime_error("map-bounds needs: min-x min-z max-x max-z zoom-scale");
  const MapBinRecord r{std::stof(call.args[0]), std::stof(call.args[1]), std::stof(call.args[2]),
                       std::stof(call.args[3]), std::stof(call.args[4])};
  const Bytes bytes = tools::WriteMapBin(r);
  MapBinRecord check{};
  if (!ReadMapBin(bytes.data(), static_cast<std::int32_t>(bytes.size()), &check))
    throw std::runtime_error("map-bounds: each minimum must be below its maximum");
  return {{name, bytes}};
}

}  // namespace

void RegisterMapBinGenerator() { RegisterDemoGenerator("map-bounds", MapBounds); }
