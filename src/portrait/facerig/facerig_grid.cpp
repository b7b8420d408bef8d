// The engine-wide default grid and the cell searches of mesh records.
#include <cmath>
#include <initializer_list>

#include "portrait/facerig/facerig.h"
#include "portrait/facerig/facerig_anim.h"

namespace {

// Builds one shared set of grid lines, dense in the middle and coarse towards the edges, and turns
// it into mesh records whose cells can be found quickly. InitFaceGrid fills the shared grid and
// has to succeed before BuildDefaultMeshRecord, which copies lines and lookups into a model's
// record. The two searches work on a record alone and do not read the shared grid. Columns count
// from x = 0 rightwards but rows count from y = 1 downwards, so the row code compares the other
// way round. FaceRigShutdown clears the lines, and no record can be built until the next start.
FaceGrid g_grid{};

constexpr int kGridMin = 10;
constexpr int kGridMax = 80;
constexpr int kGridDefault = 48;

// Added at start and subtracted at shutdown, so it depends on the two counts alone and both sides
// cancel; 48 by 48 cells give 96 * 4 + 816 = 1200.
std::int32_t GridMemory(const FaceGrid& grid) { return (grid.columns + grid.rows) * 4 + 816; }

}  // namespace

// x of column line i: a smooth curve with three fifths of the lines between
// 1/3 and 2/3 and the rest spread towards the edges.
float FaceGridColumnLine(int i, int columns) {
  const double a = 5.0 * i / columns;
  double f;
  if (a < 1.0) {
    f = a * a * a - 4 * a * a + 6 * a;
  } else if (a < 4.0) {
    f = a + 2;
  } else {
    const double b = 5.0 - a;
    f = 9.0 - (b * b * b - 4 * b * b + 6 * b);
  }
  return static_cast<float>(f / 9.0);
}

// y of the row line with index rows - i; half of the lines fall between 1/3 and 2/3.
float FaceGridRowLine(int i, int rows) {
  const double a = 4.0 * i / rows;
  double f;
  if (a < 1.0) {
    f = a * a * a - 3 * a * a + 4 * a;
  } else if (a < 3.0) {
    f = a + 1;
  } else {
    // Mirrors the first branch, which puts the last line exactly at 6 / 6 = 1.
    const double b = 4.0 - a;
    f = 6.0 - (b * b * b - 3 * b * b + 4 * b);
  }
  return static_cast<float>(f / 6.0);
}

namespace {

void FreeGridTables() {
  FaceRigFree(g_grid.columnLines);
  FaceRigFree(g_grid.rowLines);
  FaceRigFree(g_grid.columnLookup);
  FaceRigFree(g_grid.rowLookup);
  // A null columnLines is what marks the engine as stopped for InitFaceGrid and
  // BuildDefaultMeshRecord.
  g_grid.columnLines = g_grid.rowLines = nullptr;
  g_grid.columnLookup = g_grid.rowLookup = nullptr;
}

// Gives 0 to 100, so a lookup needs 101 entries: 1.0 has one of its own.
int LookupIndex(float v) {
  const float c = !(v > 0.0f) ? 0.0f : v > 1.0f ? 1.0f : v;  // NaN counts as 0
  return static_cast<int>(std::floor(c * 100.0f));
}

}  // namespace

int InitFaceGrid(const FaceRigConfig* config) {
  FaceGrid grid{};
  grid.columns = config ? config->columns : kGridDefault;
  grid.rows = config ? config->rows : kGridDefault;
  grid.meshOption = config ? config->meshOption : 1;
  // Checked before the running grid is touched, so a refused start leaves it in place. The limit
  // of 80 also keeps cell numbers within a byte and the 81 * 81 = 6561 vertices within 16 bits.
  if (grid.columns < kGridMin || grid.columns > kGridMax || grid.rows < kGridMin || grid.rows > kGridMax) {
    FaceRigSetError(kFaceRigBadArgument);
    return 0;
  }
  if (g_grid.columnLines) FaceRigShutdown();  // a second start replaces the grid
  // Counted before the allocations, with the counts then stored in g_grid, so that FaceRigShutdown
  // takes the same amount back when one of them fails.
  FaceRigCountMemory(GridMemory(grid));
  g_grid = grid;
  g_grid.columnLines = static_cast<float*>(FaceRigAllocZeroed(grid.columns + 1, sizeof(float)));
  g_grid.rowLines = static_cast<float*>(FaceRigAllocZeroed(grid.rows + 1, sizeof(float)));
  g_grid.columnLookup = static_cast<std::int32_t*>(FaceRigAllocZeroed(kFaceLookupSize, sizeof(std::int32_t)));
  g_grid.rowLookup = static_cast<std::int32_t*>(FaceRigAllocZeroed(kFaceLookupSize, sizeof(std::int32_t)));
  if (!g_grid.columnLines || !g_grid.rowLines || !g_grid.columnLookup || !g_grid.rowLookup) {
    FaceRigShutdown();
    FaceRigSetError(kFaceRigNoMemory);
    return 0;
  }
  for (int i = 0; i <= grid.columns; ++i) g_grid.columnLines[i] = FaceGridColumnLine(i, grid.columns);
  for (int i = 0; i <= grid.rows; ++i) g_grid.rowLines[grid.rows - i] = FaceGridRowLine(i, grid.rows);
  for (int p = 0; p < kFaceLookupSize; ++p) {
    const float t = static_cast<float>(p) / 100.0f;
    int k = 0;
    while (k < grid.columns && g_grid.columnLines[k] <= t) ++k;
    // k is the first line right of t, so its cell starts at k - 1; at t = 1 the loop stops at the
    // last line and gives the last cell.
    g_grid.columnLookup[p] = k > 0 ? k - 1 : 0;
    int r = grid.rows;
    while (r > 0 && g_grid.rowLines[r] <= t) --r;
    // One row above the cell of t, on purpose: a y in the same hundredth can lie above line r, and
    // FindMeshRow only moves down. With 80 rows the middle lines are 0.0083 apart, so even two can
    // fall into one hundredth.
    g_grid.rowLookup[p] = r > 0 ? r - 1 : 0;
  }
  return 1;
}

void FaceRigShutdown() {
  FreeGridTables();
  // Needs the counts before they are cleared; once they are zero a second call subtracts nothing.
  if (g_grid.columns || g_grid.rows) FaceRigCountMemory(-GridMemory(g_grid));
  g_grid.columns = g_grid.rows = 0;
  FreeFaceBlinkCurves();
}

const FaceGrid& GetFaceGrid() { return g_grid; }

int BuildDefaultMeshRecord(FaceRigModel* model) {
  const int columns = g_grid.columns, rows = g_grid.rows;
  if (!g_grid.columnLines) {  // the engine was not started
    FaceRigSetError(kFaceRigBadArgument);
    return -1;
  }
  auto* record = static_cast<FaceMeshRecord*>(FaceRigAllocZeroed(1, sizeof(FaceMeshRecord)));
  if (!record) {
    FaceRigSetError(kFaceRigNoMemory);
    return -1;
  }
  // Attached before its arrays exist, so after a failure the model still holds the record, with
  // null for each array that was not obtained.
  model->meshRecords = record;
  model->meshRecordCount = 1;
  const int vertices = (columns + 1) * (rows + 1);
  record->columns = columns;
  record->rows = rows;
  record->gridVertexCount = vertices;
  record->vertexCount = vertices;
  record->vertexMapCount = vertices;
  record->indexCount = columns * rows * 6;
  record->vertices = static_cast<FacePoint*>(FaceRigAllocZeroed(vertices, sizeof(FacePoint)));
  record->vertexMap = static_cast<std::uint16_t*>(FaceRigAllocZeroed(vertices, sizeof(std::uint16_t)));
  record->indices = static_cast<std::uint16_t*>(FaceRigAllocZeroed(record->indexCount, sizeof(std::uint16_t)));
  record->columnLookup = static_cast<std::uint8_t*>(FaceRigAllocZeroed(kFaceLookupSize, 1));
  record->rowLookup = static_cast<std::uint8_t*>(FaceRigAllocZeroed(kFaceLookupSize, 1));
  if (!record->vertices || !record->vertexMap || !record->indices || !record->columnLookup || !record->rowLookup) {
    FaceRigSetError(kFaceRigNoMemory);
    return -1;
  }
  for (int i = 0; i <= rows; ++i)
    for (int j = 0; j <= columns; ++j) {
      const int k = i * (columns + 1) + j;
      record->vertices[k] = {g_grid.columnLines[j], g_grid.rowLines[i]};
      record->vertexMap[k] = static_cast<std::uint16_t>(k);
    }
  std::uint16_t* index = record->indices;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) {
      const int a = i * (columns + 1) + j, b = (i + 1) * (columns + 1) + j;
      // Upper left, lower left, upper right, then upper right, lower left, lower right: with 48
      // columns the first cell gives 0, 49, 1 and 1, 49, 50. Both triangles wind the same way.
      for (int v : {a, b, a + 1, a + 1, b, b + 1}) *index++ = static_cast<std::uint16_t>(v);
    }
  for (int p = 0; p < kFaceLookupSize; ++p) {
    record->columnLookup[p] = static_cast<std::uint8_t>(g_grid.columnLookup[p]);
    record->rowLookup[p] = static_cast<std::uint8_t>(g_grid.rowLookup[p]);
  }
  return 1;
}

// The loader refuses records whose lookups leave the grid or whose grid does
// not fit the vertices, so both searches stay inside the record. A point left
// of the first line (or above the top row) counts as cell 0.
int FindMeshColumn(const FaceMeshRecord* record, float x) {
  const float c = !(x > 0.0f) ? 0.0f : x > 1.0f ? 1.0f : x;  // NaN counts as 0
  int i = record->columnLookup[LookupIndex(c)];
  while (i < record->columns && record->vertices[i].x <= c) ++i;
  return i > 0 ? i - 1 : 0;
}

int FindMeshRow(const FaceMeshRecord* record, float y) {
  const float c = !(y > 0.0f) ? 0.0f : y > 1.0f ? 1.0f : y;  // NaN counts as 0
  int i = record->rowLookup[LookupIndex(c)];
  while (i < record->rows && record->vertices[i * (record->columns + 1)].y >= c) ++i;
  return i > 0 ? i - 1 : 0;
}
