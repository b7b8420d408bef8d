/*
 * Turns line-based text sources into the binary images of height grids, collision meshes and
 * environment parameters, and builds a synthetic floor mesh. Each format has a parser that fills a
 * plain source struct and a writer that lays this struct out as bytes, so code can also fill the
 * struct itself, as the floor mesh does. The parsers share one statement loop that adds the line
 * number to errors. The writers append in order and poke offsets into places reserved earlier. The
 * registration at the end joins file reading, parser and writer into named generators.
 */
#include "lib/field_data_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "lib/demo_manifest.h"
#include "lib/field_model_writer.h"
#include "stage/collision_data.h"

namespace tools {

namespace {

// The bits are copied with memcpy, which avoids the undefined behaviour of reading a float through
// an integer pointer.
void PutF32(Bytes& b, float f) {
  std::uint32_t w;
  std::memcpy(&w, &f, 4);
  PutU32(b, w);
}
void PokeF32(Bytes& b, std::size_t at, float f) {
  std::uint32_t w;
  std::memcpy(&w, &f, 4);
  PokeU32(b, at, w);
}
// Low byte first: 0x1234 is stored as 34 12.
void PutU16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A given normal is passed through as it is, without being normalised. Otherwise the vertex order
// decides the side: (0,0,0), (0,0,1), (1,0,1) gives (0,1,0), and swapping the last two gives
// (0,-1,0). A triangle whose cross product has length zero has no direction and throws, which also
// prevents the division by zero.
std::array<float, 3> Normal(const CollisionTriangleSource& t) {
  if (t.hasNormal) return t.normal;
  const float ax = t.v[3] - t.v[0], ay = t.v[4] - t.v[1], az = t.v[5] - t.v[2];
  const float bx = t.v[6] - t.v[0], by = t.v[7] - t.v[1], bz = t.v[8] - t.v[2];
  float n[3] = {ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
  const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (l == 0.0f) throw std::runtime_error("collision triangle without area");
  return {n[0] / l, n[1] / l, n[2] / l};
}

// Reads the statements of a source, calling `handle` with the words of each.
template <class Handle>
void ForEachStatement(const std::string& text, const char* what, Handle handle) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before blank and comment lines are skipped, so that the number in an error is the
    // one an editor shows, starting at 1.
    ++number;
    if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    // Splitting on white space also drops the carriage return of a CRLF source, which matters
    // because ReadSource opens files in binary mode.
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    try {
      handle(w);
    } catch (const std::exception& e) {
      // Errors of std::stof and std::stoul arrive here too and leave as std::runtime_error with
      // the line in front, so the handlers need not know where they are.
      throw std::runtime_error(std::string(what) + " line " + std::to_string(number) + ": " + e.what());
    }
  }
}

float F(const std::vector<std::string>& w, std::size_t i) {
  if (i >= w.size()) throw std::runtime_error("missing value");
  return std::stof(w[i]);
}
std::uint32_t U(const std::vector<std::string>& w, std::size_t i) {
  if (i >= w.size()) throw std::runtime_error("missing value");
  // Base 0 takes the base from the prefix: "0x10" is 16, "16" is 16 and "010" is 8.
  return static_cast<std::uint32_t>(std::stoul(w[i], nullptr, 0));
}
// n counts the keyword as well, while the message counts only the values: Need(w, 3) for "cell"
// reports that it takes 2 values.
void Need(const std::vector<std::string>& w, std::size_t n) {
  if (w.size() != n) throw std::runtime_error("\"" + w[0] + "\" takes " + std::to_string(n - 1) + " values");
}

}  // namespace

Bytes WriteHeightGrid(const HeightGridSource& g) {
  Bytes b;
  // Four bytes, so the terminating zero of the literal is part of the header.
  PutBytes(b, "TIT", 4);
  PutU16(b, 0);
  PutU16(b, kHeightGridVersion);
  PutU32(b, 16);  // parameter block right after the header
  PutU32(b, 48);  // layer table after the parameter block
  // Seven floats and the layer count make 32 bytes, which is why the layer table starts at 16 + 32
  // = 48. A value added here would move the table and need the offset above changed.
  for (float f : {g.heightUnit, g.originX, g.originY, g.originZ, g.cellSizeX, g.layerHeight, g.cellSizeZ}) PutF32(b, f);
  PutU32(b, static_cast<std::uint32_t>(g.layers.size()));
  const std::size_t table = b.size();
  for (const HeightGridLayerSource& l : g.layers) {
    PutF32(b, l.firstX);
    PutF32(b, l.firstZ);
    PutU32(b, l.cellsX);
    PutU32(b, l.cellsZ);
    // Place of the layer's cell offset. It is known only once the cells are written, after the
    // whole table, and is filled in by the next loop.
    PutU32(b, 0);
  }
  for (std::size_t i = 0; i < g.layers.size(); ++i) {
    const HeightGridLayerSource& l = g.layers[i];
    const std::size_t cells = std::size_t{l.cellsX} * l.cellsZ;
    // Checked before anything of the layer is written, since the loop below indexes both arrays up
    // to cells. The parser already ensures this, but a struct filled by hand may not.
    if (l.heights.size() != cells || l.attributes.size() != cells)
      throw std::runtime_error("height grid layer " + std::to_string(i) + " has the wrong number of cells");
    // A layer record is 20 bytes with its offset in the last four, so layer 1 has it at table +
    // 36. The offset counts from the start of the buffer.
    PokeU32(b, table + 20 * i + 16, static_cast<std::uint32_t>(b.size()));
    for (std::size_t c = 0; c < cells; ++c) {
      PutU16(b, l.heights[c]);
      b.push_back(l.attributes[c]);
      // Pads the cell to four bytes: two of height, one of attribute, one zero.
      b.push_back(0);
    }
  }
  return b;
}

Bytes WriteCollisionMesh(const CollisionMeshSource& m) {
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
  if (!(m.cellSizeX > 0) || !(m.cellSizeZ > 0)) throw std::runtime_error("collision mesh cell size must be positive");
  float minX = 0, minZ = 0, maxX = 0, maxZ = 0;
  for (std::size_t i = 0; i < m.triangles.size(); ++i) {
    const auto& v = m.triangles[i].v;
    for (int k = 0; k < 3; ++k) {
      const float x = v[3 * k], z = v[3 * k + 2];
      // The first vertex seeds the bounds. Starting from the zeros would stretch the grid to the
      // origin for a mesh that lies far from it.
      if (i == 0 && k == 0) {
        minX = maxX = x;
        minZ = maxZ = z;
      }
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minZ = std::min(minZ, z);
      maxZ = std::max(maxZ, z);
    }
  }
  // Floor, then one more for the count: with a first x of -100 and a size of 200, x = 350 is in
  // cell 2 and the grid has 3 columns. A vertex exactly on the far edge gets a cell of its own,
  // and a mesh without triangles still has one empty cell.
  const auto cellOf = [](float v, float first, float size) { return static_cast<int>(std::floor((v - first) / size)); };
  const int nx = std::max(1, cellOf(maxX, minX, m.cellSizeX) + 1);
  const int nz = std::max(1, cellOf(maxZ, minZ, m.cellSizeZ) + 1);
  std::vector<std::vector<std::size_t>> lists(static_cast<std::size_t>(nx) * nz);
  std::vector<int> backX(lists.size(), 0), backZ(lists.size(), 0);
  for (std::size_t i = 0; i < m.triangles.size(); ++i) {
    const auto& v = m.triangles[i].v;
    const float tx0 = std::min({v[0], v[3], v[6]}), tx1 = std::max({v[0], v[3], v[6]});
    const float tz0 = std::min({v[2], v[5], v[8]}), tz1 = std::max({v[2], v[5], v[8]});
    const int cx0 = std::clamp(cellOf(tx0, minX, m.cellSizeX), 0, nx - 1);
    const int cx1 = std::clamp(cellOf(tx1, minX, m.cellSizeX), 0, nx - 1);
    const int cz0 = std::clamp(cellOf(tz0, minZ, m.cellSizeZ), 0, nz - 1);
    const int cz1 = std::clamp(cellOf(tz1, minZ, m.cellSizeZ), 0, nz - 1);
    // The list holds indices into m.triangles, in source order within a cell. Cells are numbered
    // row by row, with z as the outer index.
    lists[static_cast<std::size_t>(cz0) * nx + cx0].push_back(i);
    for (int iz = cz0; iz <= cz1; ++iz)
      for (int ix = cx0; ix <= cx1; ++ix) {
        const std::size_t c = static_cast<std::size_t>(iz) * nx + ix;
        // The extents are zero or negative cell steps, the furthest over all triangles covering
        // the cell. A triangle over columns 2 to 4 gives its column 4 cells a backX of -2 and
        // leaves its column 2 cells as they were. X and z are kept apart, so together they span a
        // rectangle of cells.
        backX[c] = std::min(backX[c], cx0 - ix);
        backZ[c] = std::min(backZ[c], cz0 - iz);
      }
  }
  // The header starts as 64 zero bytes and the fields are poked at fixed positions; what is not
  // poked stays zero.
  Bytes b(64, 0);
  PokeU32(b, 8, static_cast<std::uint32_t>(nx));
  PokeU32(b, 12, static_cast<std::uint32_t>(nz));
  PokeF32(b, 16, minX);
  PokeF32(b, 20, minZ);
  // The reciprocal is stored, 0.005 for a size of 200.
  PokeF32(b, 32, 1.0f / m.cellSizeX);
  PokeF32(b, 36, 1.0f / m.cellSizeZ);
  PokeU32(b, 40, 64);
  const std::size_t table = b.size();
  // Room for one offset per cell is made before any list is appended, so the lists follow the
  // table and the position at byte 48 is that of the first cell.
  b.resize(table + 4 * lists.size(), 0);
  PokeU32(b, 48, static_cast<std::uint32_t>(b.size()));
  for (std::size_t c = 0; c < lists.size(); ++c) {
    PokeU32(b, table + 4 * c, static_cast<std::uint32_t>(b.size()));
    PutU32(b, static_cast<std::uint32_t>(lists[c].size()));
    PutU32(b, 0);
    // Negative extents go through the cast as two's complement: -2 is stored as 0xfffffffe.
    PutU32(b, static_cast<std::uint32_t>(backX[c]));
    PutU32(b, static_cast<std::uint32_t>(backZ[c]));
    for (std::size_t i : lists[c]) {
      const CollisionTriangleSource& t = m.triangles[i];
      // Computed while writing, so a triangle without area stops the whole mesh from being
      // written.
      const auto n = Normal(t);
      for (float f : n) PutF32(b, f);
      PutU32(b, t.flags);
      for (int k = 0; k < 3; ++k) {
        for (int j = 0; j < 3; ++j) PutF32(b, t.v[3 * k + j]);
        PutU32(b, 0);
      }
      // Ends a triangle record of 80 bytes: normal and flags 16, three padded vertices 48, and
      // these 16 zeros.
      b.insert(b.end(), 16, 0);
    }
  }
  // Offsets were narrowed to 32 bits as they were written. The buffer only grows, so this one
  // check of the final size covers all of them.
  if (b.size() > 0xffffffffu) throw std::runtime_error("collision mesh too large");
  return b;
}

Bytes WriteFieldEnvParams(const FieldEnvSource& e) {
  Bytes b;
  // Four colours of 16 bytes come first, so nearDistance is at byte 64 and the set ends at 80.
  for (const auto* c : {&e.fieldColor, &e.secondColor, &e.castColor, &e.fogColor})
    for (float f : *c) PutF32(b, f);
  for (float f : {e.nearDistance, e.farDistance, e.fogStart, e.fogEnd}) PutF32(b, f);
  return b;
}

// Settings may stand anywhere and the last one wins, but rows belong to the latest layer. A
// layer's row count is checked when the next layer starts, or after the last line for the final
// one.
HeightGridSource ParseHeightGridText(const std::string& text) {
  HeightGridSource g;
  HeightGridLayerSource* layer = nullptr;
  std::uint32_t rows = 0;
  ForEachStatement(text, "height grid", [&](const std::vector<std::string>& w) {
    const std::string& k = w[0];
    if (k == "unit") {
      Need(w, 2);
      g.heightUnit = F(w, 1);
    } else if (k == "origin") {
      Need(w, 4);
      g.originX = F(w, 1), g.originY = F(w, 2), g.originZ = F(w, 3);
    } else if (k == "cell") {
      Need(w, 3);
      g.cellSizeX = F(w, 1), g.cellSizeZ = F(w, 2);
    } else if (k == "layer_height") {
      Need(w, 2);
      g.layerHeight = F(w, 1);
    } else if (k == "layer") {
      Need(w, 5);
      if (layer && rows != layer->cellsZ) throw std::runtime_error("previous layer has missing rows");
      g.layers.push_back({F(w, 1), F(w, 2), U(w, 3), U(w, 4), {}, {}});
      // Taken anew after each push_back, which may move the layers and leave the earlier pointer
      // dangling.
      layer = &g.layers.back();
      rows = 0;
    } else if (k == "row") {
      if (!layer) throw std::runtime_error("row before any layer");
      if (w.size() != layer->cellsX + 1)
        throw std::runtime_error("row needs " + std::to_string(layer->cellsX) + " cells");
      if (++rows > layer->cellsZ) throw std::runtime_error("too many rows");
      for (std::size_t i = 1; i < w.size(); ++i) {
        if (w[i] == "-") {
          layer->heights.push_back(0);
          layer->attributes.push_back(kHeightGridNoFloor);
          continue;
        }
        const auto colon = w[i].find(':');
        // "120:3" is height 120 with attribute 3. Without a colon, substr takes the whole word and
        // the attribute is 0.
        const unsigned long h = std::stoul(w[i].substr(0, colon));
        const unsigned long a = colon == std::string::npos ? 0 : std::stoul(w[i].substr(colon + 1));
        // The no-floor attribute can be written only as "-", so a numeric attribute has to stay
        // below it.
        if (h > 0xffff || a >= kHeightGridNoFloor) throw std::runtime_error("cell \"" + w[i] + "\" out of range");
        layer->heights.push_back(static_cast<std::uint16_t>(h));
        layer->attributes.push_back(static_cast<std::uint8_t>(a));
      }
    } else {
      throw std::runtime_error("unknown statement \"" + k + "\"");
    }
  });
  // Runs after the statement loop, so it names the format itself and has no line number to give.
  if (layer && rows != layer->cellsZ) throw std::runtime_error("height grid: last layer has missing rows");
  return g;
}

CollisionMeshSource ParseCollisionMeshText(const std::string& text) {
  CollisionMeshSource m;
  ForEachStatement(text, "collision mesh", [&](const std::vector<std::string>& w) {
    const std::string& k = w[0];
    if (k == "cell") {
      Need(w, 3);
      m.cellSizeX = F(w, 1), m.cellSizeZ = F(w, 2);
    } else if (k == "tri" || k == "quad") {
      const std::size_t corners = k == "tri" ? 3 : 4;
      // Keyword and flags plus three values a corner: 11 words for a triangle, 14 for a quad.
      Need(w, 2 + 3 * corners);
      std::array<float, 12> p{};
      for (std::size_t i = 0; i < 3 * corners; ++i) p[i] = F(w, 2 + i);
      const std::uint32_t flags = U(w, 1);
      CollisionTriangleSource t;
      t.flags = flags;
      std::copy(p.begin(), p.begin() + 9, t.v.begin());
      m.triangles.push_back(t);
      if (corners == 4) {
        // The second half reuses t and so keeps the flags. Corners 0, 2, 3 run the same way round
        // as 0, 1, 2, which puts both normals of a flat convex quad on the same side.
        const int order[3] = {0, 2, 3};
        for (int c = 0; c < 3; ++c)
          for (int j = 0; j < 3; ++j) t.v[3 * c + j] = p[3 * order[c] + j];
        m.triangles.push_back(t);
      }
    } else {
      throw std::runtime_error("unknown statement \"" + k + "\"");
    }
  });
  return m;
}

FieldEnvSource ParseFieldEnvText(const std::string& text) {
  FieldEnvSource e;
  ForEachStatement(text, "field environment", [&](const std::vector<std::string>& w) {
    const std::string& k = w[0];
    auto colour = [&](std::array<float, 4>& c) {
      Need(w, 5);
      for (int i = 0; i < 4; ++i) c[i] = F(w, 1 + i);
    };
    if (k == "field") {
      colour(e.fieldColor);
    } else if (k == "second") {
      colour(e.secondColor);
    } else if (k == "cast") {
      colour(e.castColor);
    } else if (k == "fog") {
      colour(e.fogColor);
    } else if (k == "range") {
      Need(w, 3);
      e.nearDistance = F(w, 1), e.farDistance = F(w, 2);
    } else if (k == "fog_range") {
      Need(w, 3);
      e.fogStart = F(w, 1), e.fogEnd = F(w, 2);
    } else {
      throw std::runtime_error("unknown statement \"" + k + "\"");
    }
  });
  return e;
}

// With side = 10 this gives 200 floor and 80 wall triangles. The result depends on the arguments
// alone, without random numbers, so runs can be compared. A side of 0 gives an empty mesh.
CollisionMeshSource GeneratedFloorMesh(int side, float cellSize, float quadSize) {
  CollisionMeshSource m;
  m.cellSizeX = m.cellSizeZ = cellSize;
  const float extent = side * quadSize;
  auto quad = [&](std::uint32_t flags, std::array<float, 12> p) {
    CollisionTriangleSource t;
    t.flags = flags;
    std::copy(p.begin(), p.begin() + 9, t.v.begin());
    m.triangles.push_back(t);
    const int order[3] = {0, 2, 3};
    for (int c = 0; c < 3; ++c)
      for (int j = 0; j < 3; ++j) t.v[3 * c + j] = p[3 * order[c] + j];
    m.triangles.push_back(t);
  };
  for (int iz = 0; iz < side; ++iz)
    for (int ix = 0; ix < side; ++ix) {
      const float x0 = ix * quadSize, x1 = x0 + quadSize, z0 = iz * quadSize, z1 = z0 + quadSize;
      // A gentle wave so that floors differ in height from quad to quad.
      const float y = 10.0f * std::sin(0.3f * ix) * std::cos(0.2f * iz);
      // The corners go along z first, then x, which makes the computed normal point up. All four
      // share one y, so each quad is level and neighbours meet in a step.
      quad(kTriangleFloor, {x0, y, z0, x0, y, z1, x1, y, z1, x1, y, z0});
    }
  const float h = 300.0f;
  for (int i = 0; i < side; ++i) {
    const float a = i * quadSize, b = a + quadSize;
    // Four walls facing inwards.
    quad(kTriangleWall, {a, 0, 0, b, 0, 0, b, h, 0, a, h, 0});
    // Each wall lists its corners in the order that turns its normal to the inside. This one lies
    // at the largest z and runs from b to a, so its normal is (0,0,-1).
    quad(kTriangleWall, {b, 0, extent, a, 0, extent, a, h, extent, b, h, extent});
    quad(kTriangleWall, {0, 0, b, 0, 0, a, 0, h, a, 0, h, b});
    quad(kTriangleWall, {extent, 0, a, extent, 0, b, extent, h, b, extent, h, a});
  }
  return m;
}

namespace {
std::string ReadSource(const GeneratorCall& call, const char* generator) {
  if (call.args.size() != 1) throw std::runtime_error(std::string(generator) + " needs one source file");
  const std::string path = call.sourceDir + "/" + call.args[0];
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
}  // namespace

// Each generator returns a single output under the requested name. Nothing is caught here, so a
// missing file or a faulty statement reaches the caller as an exception. The field model also gets
// the name, for its material and its messages.
void RegisterFieldDemoGenerators() {
  RegisterDemoGenerator("height-grid", [](const std::string& name, const GeneratorCall& call) {
    return std::vector<std::pair<std::string, Bytes>>{
        {name, WriteHeightGrid(ParseHeightGridText(ReadSource(call, "height-grid")))}};
  });
  RegisterDemoGenerator("collision-mesh", [](const std::string& name, const GeneratorCall& call) {
    return std::vector<std::pair<std::string, Bytes>>{
        {name, WriteCollisionMesh(ParseCollisionMeshText(ReadSource(call, "collision-mesh")))}};
  });
  RegisterDemoGenerator("field-model", [](const std::string& name, const GeneratorCall& call) {
    return std::vector<std::pair<std::string, Bytes>>{
        {name, WriteFieldModelText(ReadSource(call, "field-model"), name)}};
  });
  RegisterDemoGenerator("field-env", [](const std::string& name, const GeneratorCall& call) {
    return std::vector<std::pair<std::string, Bytes>>{
        {name, WriteFieldEnvParams(ParseFieldEnvText(ReadSource(call, "field-env")))}};
  });
}

}  // namespace tools
