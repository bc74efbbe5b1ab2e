// Motion grids: cells, rectangles, instances and the breadth-first path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error_capture.h"
#include "ds/ds_containers.h"
#include "world/motion_fixture.h"
#include "world/collision/motion_grid.h"
#include "world/rooms/path.h"

using namespace motion_test;

namespace {

class MotionGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    Path_Init();
    path = Path_Add();
    grid = MotionGrid_Create(0, 0, 5, 5, 10, 10);
  }
  void TearDown() override {
    MotionGrid_FreeAll();
    Path_Free();
  }
  // Forbids the cells marked '#' of rows (columns left to right).
  void Draw(const std::vector<const char*>& rows) {
    for (size_t j = 0; j < rows.size(); ++j)
      for (size_t i = 0; rows[j][i]; ++i)
        if (rows[j][i] == '#') MotionGrid_AddCell(grid, int32_t(i), int32_t(j));
  }
  std::vector<std::pair<float, float>> Points() {
    std::vector<std::pair<float, float>> out;
    CPath* p = Path_Data(path);
    for (int32_t k = 0; k < p->GetNumberOfPoints(); ++k) out.push_back({p->GetPoint(k).x, p->GetPoint(k).y});
    return out;
  }
  using Points_t = std::vector<std::pair<float, float>>;
  int32_t path = -1, grid = -1;
};

TEST_F(MotionGrid, CellsAndRectangles) {
  EXPECT_EQ(MotionGrid_GetCell(grid, 5, 0), -1);
  EXPECT_EQ(MotionGrid_GetCell(grid, 0, -1), -1);
  EXPECT_EQ(MotionGrid_GetCell(grid, 4, 4), 0);
  // A few pixels left of the grid truncate to column 0.
  MotionGrid_AddRectangle(grid, -3, 12, 14, 12);
  EXPECT_EQ(MotionGrid_GetCell(grid, 0, 1), -1);
  EXPECT_EQ(MotionGrid_GetCell(grid, 1, 1), -1);
  EXPECT_EQ(MotionGrid_GetCell(grid, 2, 1), 0);
  MotionGrid_AddRectangle(grid, 1000, 1000, -1000, -1000);  // clamped to the grid
  EXPECT_EQ(MotionGrid_GetCell(grid, 4, 4), -1);
  MotionGrid_ClearRectangle(grid, 20, 0, 49, 49);
  EXPECT_EQ(MotionGrid_GetCell(grid, 2, 2), 0);
  EXPECT_EQ(MotionGrid_GetCell(grid, 1, 2), -1);
  MotionGrid_ClearCell(grid, 1, 2);
  EXPECT_EQ(MotionGrid_GetCell(grid, 1, 2), 0);
  MotionGrid_ClearAll(grid);
  EXPECT_EQ(MotionGrid_GetCell(grid, 0, 0), 0);
}

TEST_F(MotionGrid, PathsWithoutDiagonalsTurnAtCellCentres) {
  Draw({".....",
        ".###.",
        ".#...",
        ".#.#.",
        "....."});
  ASSERT_TRUE(MotionGrid_Path(grid, path, 2, 2, 23, 27, false));
  // Both ways round are 8 cells; walking back from the goal, the right
  // neighbour is taken when the left one is forbidden: along the top, down
  // the right column.
  EXPECT_EQ(Points(), (Points_t{{2, 2}, {15, 5}, {25, 5}, {35, 5}, {45, 5}, {45, 15}, {45, 25}, {35, 25}, {23, 27}}));
  // The search leaves no distances behind: the same path again.
  const Points_t first = Points();
  ASSERT_TRUE(MotionGrid_Path(grid, path, 2, 2, 23, 27, false));
  EXPECT_EQ(Points(), first);
  for (int32_t i = 0; i < 5; ++i)
    for (int32_t j = 0; j < 5; ++j) EXPECT_LE(MotionGrid_GetCell(grid, i, j), 0);
}

TEST_F(MotionGrid, DiagonalsNeverCutACorner) {
  Draw({".#...",
        ".....",
        ".....",
        ".....",
        "....."});
  ASSERT_TRUE(MotionGrid_Path(grid, path, 5, 5, 25, 25, true));
  // From (0,0) the diagonal to (1,1) would pass the forbidden (1,0).
  EXPECT_EQ(Points(), (Points_t{{5, 5}, {5, 15}, {15, 25}, {25, 25}}));
  ASSERT_TRUE(MotionGrid_Path(grid, path, 5, 45, 45, 5, true));
  EXPECT_EQ(Points(), (Points_t{{5, 45}, {15, 35}, {25, 25}, {35, 15}, {45, 5}}));
}

TEST_F(MotionGrid, FailuresLeaveThePathAlone) {
  Draw({"..#..", "..#..", "..#..", "..#..", "..#.."});
  Path_Data(path)->AddPoint(7, 7, 100);
  EXPECT_FALSE(MotionGrid_Path(grid, path, 5, 5, 45, 5, true));   // walled off
  EXPECT_FALSE(MotionGrid_Path(grid, path, 5, 5, 25, 5, false));  // goal forbidden
  EXPECT_FALSE(MotionGrid_Path(grid, path, 5, 5, 50, 5, false));  // goal outside
  EXPECT_FALSE(MotionGrid_Path(grid, path, -1, 5, 5, 5, false));  // start outside
  EXPECT_FALSE(MotionGrid_Path(grid, 99, 5, 5, 15, 5, false));    // no such path
  EXPECT_FALSE(MotionGrid_Path(7, path, 5, 5, 15, 5, false));     // no such grid
  EXPECT_EQ(Points(), (Points_t{{7, 7}}));
  ASSERT_TRUE(MotionGrid_Path(grid, path, 3, 4, 6, 8, false));  // one cell
  EXPECT_EQ(Points(), (Points_t{{3, 4}, {6, 8}}));
}

TEST_F(MotionGrid, BadIdsAndSizesAreHarmless) {
  MotionGrid_AddCell(-1, 0, 0);
  MotionGrid_ClearAll(42);
  MotionGrid_AddRectangle(42, 0, 0, 10, 10);
  MotionGrid_Destroy(42);
  EXPECT_EQ(MotionGrid_GetCell(42, 0, 0), -1);
  EXPECT_EQ(MotionGrid_Create(0, 0, 1e9, 1e9, 1, 1), -1);
  EXPECT_EQ(MotionGrid_Create(0, 0, -5, 3, 1, 1), 1);  // no cells
  EXPECT_FALSE(MotionGrid_Path(1, path, 0, 0, 0, 0, false));
  // A cell size of 0 is taken as 1 rather than dividing by it.
  const int32_t thin = MotionGrid_Create(0, 0, 4, 4, 0, 0);
  MotionGrid_AddRectangle(thin, 2, 2, 2, 2);
  EXPECT_EQ(MotionGrid_GetCell(thin, 2, 2), -1);
  // Destroyed slots are taken again first.
  MotionGrid_Destroy(grid);
  EXPECT_EQ(MotionGrid_Create(0, 0, 1, 1, 1, 1), grid);
}

TEST_F(MotionGrid, CellsCopyIntoADataStructureGridOfTheSameSize) {
  MotionGrid_AddCell(grid, 3, 1);
  const int32_t ds = DsGrid_Create(5, 5);
  MotionGrid_ToDsGrid(grid, ds);
  CDS_Grid* d = g_DsGrids.Get(ds);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(RValue_Kind(d->Cell(3, 1)), VALUE_REAL);
  EXPECT_EQ(d->Cell(3, 1)->val, -1);
  EXPECT_EQ(d->Cell(1, 3)->val, 0);
  // A grid of another size or a missing one: the error, and nothing written.
  ErrorCapture errors;
  const int32_t small = DsGrid_Create(4, 5);
  MotionGrid_ToDsGrid(grid, small);
  EXPECT_TRUE(errors.Reported("grid sizes do not match (mp_grid_to_ds_grid)"));
  EXPECT_EQ(g_DsGrids.Get(small)->Cell(3, 1)->val, 0);
  MotionGrid_ToDsGrid(grid, 99);
  EXPECT_TRUE(errors.Reported("Invalid source or destination grid"));
  DS_FreeAll();
}

TEST_F(MotionGrid, InstancesForbidTheCellsUnderThem) {
  SpriteWorld world;
  auto box = At(12, 12, 2);  // 8x8 full mask: pixels 12..19
  MotionGrid_AddInstance(grid, box.get(), false);
  EXPECT_EQ(MotionGrid_GetCell(grid, 1, 1), -1);
  EXPECT_EQ(MotionGrid_GetCell(grid, 2, 1), 0);
  MotionGrid_ClearAll(grid);
  auto sparse = At(18, 18, 1);  // 4x4, solid only at (18,18) and (21,21)
  MotionGrid_AddInstance(grid, sparse.get(), true);
  EXPECT_EQ(MotionGrid_GetCell(grid, 1, 1), -1);
  EXPECT_EQ(MotionGrid_GetCell(grid, 2, 2), -1);
  EXPECT_EQ(MotionGrid_GetCell(grid, 2, 1), 0);  // box only, no solid pixel
  EXPECT_EQ(MotionGrid_GetCell(grid, 1, 2), 0);
}

}  // namespace
