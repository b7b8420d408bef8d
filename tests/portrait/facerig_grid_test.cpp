// The engine's default grid, the mesh record made from it and the cell searches.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/../portrait/facerig_test_support.h"

namespace {

using namespace facerig_test;

using FaceGridTest = FaceRigFixture;

TEST_F(FaceGridTest, SizesOutsideTenToEightyAreRefused) {
  struct Case {
    int columns, rows;
    bool accepted;
  };
  // Columns and rows are checked separately against 10 to 80, both ends included, so one bad
  // number is enough for a refusal.
  for (const Case& c : std::vector<Case>{{9, 48, false},
                                         {48, 81, false},
                                         {81, 10, false},
                                         {10, 9, false},
                                         {10, 10, true},
                                         {80, 10, true},
                                         {80, 80, true}}) {
    SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows);
    const FaceRigConfig config{c.columns, c.rows, 0};
    // The fixture has already started the engine. Stopping it first means a refused start must
    // leave no columns and no accounted memory behind.
    FaceRigShutdown();
    EXPECT_EQ(FaceRigInit(nullptr, &config), c.accepted ? 1 : 0);
    EXPECT_EQ(FaceRigGetError(), c.accepted ? kFaceRigOk : kFaceRigBadArgument);
    EXPECT_EQ(GetFaceGrid().columns, c.accepted ? c.columns : 0);
    // Every column and row adds 4 bytes to an amount that does not depend on the size: 10 x 10
    // accounts for 896 bytes, 80 x 80 for 1456.
    EXPECT_EQ(Hooks().accounted, c.accepted ? (c.columns + c.rows) * 4 + 816 : 0);
  }
}

TEST_F(FaceGridTest, LinesAreDenseInTheMiddleAndMeetTheEdges) {
  for (int size : {48, 10, 80}) {
    SCOPED_TRACE(size);
    FaceRigShutdown();
    StartEngine(size, size);
    const FaceGrid& g = GetFaceGrid();
    EXPECT_EQ(g.columnLines[0], 0.0f);
    EXPECT_FLOAT_EQ(g.columnLines[size], 1.0f);
    // Row lines run the other way from column lines, from 1 down to 0, so row 0 is the one at y =
    // 1.
    EXPECT_FLOAT_EQ(g.rowLines[0], 1.0f);
    EXPECT_FLOAT_EQ(g.rowLines[size], 0.0f);
    int middleColumns = 0, middleRows = 0;
    for (int i = 1; i <= size; ++i) {
      EXPECT_GT(g.columnLines[i], g.columnLines[i - 1]);
      EXPECT_LT(g.rowLines[i], g.rowLines[i - 1]);
      // The margin of 1e-6 keeps a line that rounding puts just inside a third's edge from being
      // counted.
      middleColumns += g.columnLines[i] > 1.0f / 3 + 1e-6f && g.columnLines[i] < 2.0f / 3 - 1e-6f;
      middleRows += g.rowLines[i] > 1.0f / 3 + 1e-6f && g.rowLines[i] < 2.0f / 3 - 1e-6f;
    }
    // Three fifths of the columns and half of the rows lie in the middle third.
    EXPECT_NEAR(middleColumns, size * 3 / 5, 1);
    // Size 48 gives 28 columns and 24 rows after the integer division, and a difference of one is
    // accepted because the thirds need not fall on a line.
    EXPECT_NEAR(middleRows, size / 2, 1);
    // Each lookup entry names the cell holding p / 100 or one above it.
    for (int p = 0; p <= 100; ++p) {
      const float t = p / 100.0f;
      const int c = g.columnLookup[p];
      EXPECT_LE(g.columnLines[c], t);
      // The last column is excepted because at p = 100 its right line equals 1 and is not greater
      // than t.
      EXPECT_TRUE(c == size - 1 || g.columnLines[c + 1] > t) << p;
      const int r = g.rowLookup[p];
      // A row entry may lie above the right row, since the search steps down from it, but its
      // upper line must be above t. Row 0 is excepted because its line is exactly 1.
      EXPECT_TRUE(r == 0 || g.rowLines[r] > t) << p;
    }
  }
  FaceRigShutdown();
  StartEngine(48, 48);
  // x = 1/3 falls at column 9.6, between lines 9 and 10.
  EXPECT_LT(GetFaceGrid().columnLines[9], 1.0f / 3);
  EXPECT_GT(GetFaceGrid().columnLines[10], 1.0f / 3);
}

TEST_F(FaceGridTest, DefaultMeshRecordCoversTheGrid) {
  FaceRigModel* m = LoadFaceRigModel(nullptr, 0);
  EXPECT_EQ(m, nullptr);
  const Bytes data = facerig_tools::WriteFaceModel(DemoSource());
  m = LoadFaceRigModel(data.data(), data.size());
  ASSERT_NE(m, nullptr);
  const FaceMeshRecord& r = m->meshRecords[0];
  const FaceGrid& g = GetFaceGrid();
  // Ten cells a side have eleven lines, so there are 11 x 11 = 121 vertices. Two triangles per
  // cell make 10 x 10 x 6 = 600 indices.
  EXPECT_EQ(r.columns, 10);
  EXPECT_EQ(r.vertexCount, 121);
  EXPECT_EQ(r.gridVertexCount, 121);
  EXPECT_EQ(r.vertexMapCount, 121);
  EXPECT_EQ(r.indexCount, 600);
  // Vertex k = i x 11 + j at (column line j, row line i); the map is the identity.
  EXPECT_EQ(r.vertices[3 * 11 + 7].x, g.columnLines[7]);
  EXPECT_EQ(r.vertices[3 * 11 + 7].y, g.rowLines[3]);
  EXPECT_EQ(r.vertexMap[77], 77);
  // Cell (row 2, column 5): (a, b, a + 1) and (a + 1, b, b + 1).
  const int a = 2 * 11 + 5, b = 3 * 11 + 5;
  // Cells are stored row by row with six indices each, so this one starts at index 150. With a =
  // 27 and b = 38 the expected values are 27, 38, 28, 28, 38, 39.
  const std::uint16_t* cell = r.indices + (2 * 10 + 5) * 6;
  const std::vector<int> expected = {a, b, a + 1, a + 1, b, b + 1};
  EXPECT_EQ(std::vector<int>(cell, cell + 6), expected);
  for (int p = 0; p <= 100; ++p) {
    EXPECT_EQ(r.columnLookup[p], g.columnLookup[p]);
    EXPECT_EQ(r.rowLookup[p], g.rowLookup[p]);
  }
  FreeFaceRigModel(m);
}

TEST_F(FaceGridTest, CellSearchesFindTheCellUpToTheEdges) {
  const Bytes data = facerig_tools::WriteFaceModel(DemoSource());
  FaceRigModel* m = LoadFaceRigModel(data.data(), data.size());
  ASSERT_NE(m, nullptr);
  const FaceMeshRecord& grid = m->meshRecords[0];
  const FaceGrid& g = GetFaceGrid();
  for (float x : {-0.5f, 0.0f, 0.004f, 0.25f, 0.5f, 0.51f, 0.99f, 1.0f, 1.5f}) {
    const int c = FindMeshColumn(&grid, x);
    // The searches accept points outside 0..1 and treat them as lying on the nearest edge, so the
    // result is compared with the clamped value.
    const float clamped = std::min(std::max(x, 0.0f), 1.0f);
    ASSERT_GE(c, 0);
    ASSERT_LT(c, 10);
    EXPECT_LE(g.columnLines[c], clamped) << x;
    // At x = 1 the last cell has no line beyond the point, so cell 9 is accepted without that
    // check.
    EXPECT_TRUE(c == 9 || g.columnLines[c + 1] > clamped) << x;
  }
  for (float y : {-1.0f, 0.0f, 0.3f, 0.5f, 0.77f, 1.0f, 2.0f}) {
    const int r = FindMeshRow(&grid, y);
    const float clamped = std::min(std::max(y, 0.0f), 1.0f);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 10);
    // A point on a line belongs to the row below that line, except at y = 0, which stays in the
    // last row.
    EXPECT_GE(g.rowLines[r], clamped) << y;
    EXPECT_TRUE(r == 9 || g.rowLines[r + 1] < clamped) << y;
  }
  EXPECT_EQ(FindMeshColumn(&grid, 1.0f), 9);
  EXPECT_EQ(FindMeshColumn(&grid, -0.5f), 0);
  // A point that is no number (from damaged model data) counts as 0: a cell of
  // the grid, never an index past its lookups.
  EXPECT_EQ(FindMeshColumn(&grid, std::nanf("")), FindMeshColumn(&grid, 0.0f));
  EXPECT_EQ(FindMeshRow(&grid, std::nanf("")), FindMeshRow(&grid, 0.0f));
  FreeFaceRigModel(m);

  // A uniform grid of four rows, lines 1, 0.75, 0.5, 0.25 and 0.
  FaceModelSource source = DemoSource();
  source.meshRecords = {GridRecord(4, 4)};
  for (int p = 0; p <= 100; ++p) source.meshRecords[0].rowLookup[p] = p <= 25 ? 2 : p <= 50 ? 1 : 0;
  const Bytes uniform = facerig_tools::WriteFaceModel(source);
  m = LoadFaceRigModel(uniform.data(), uniform.size());
  ASSERT_NE(m, nullptr);
  struct Case {
    float y;
    int row;
  };
  for (const Case& c :
       std::vector<Case>{{0.3f, 2}, {1.0f, 0}, {0.0f, 3}, {0.76f, 0}, {0.75f, 1}, {0.74f, 1}, {0.1f, 3}})
    EXPECT_EQ(FindMeshRow(&m->meshRecords[0], c.y), c.row) << c.y;
  EXPECT_EQ(FindMeshColumn(&m->meshRecords[0], 0.3f), 1);
  // A point on a column line belongs to the cell to its right, so 0.25 and 0.3 give the same
  // column.
  EXPECT_EQ(FindMeshColumn(&m->meshRecords[0], 0.25f), 1);
  FreeFaceRigModel(m);
}

}  // namespace
