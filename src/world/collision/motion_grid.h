// Motion grids: a rectangle of the room cut into equal cells, free (0) or
// forbidden (-1), and the breadth-first search of a path through free cells.
#pragma once

#include <cstdint>

class CInstance;

class CGrid {
 public:
  CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
  virtual ~CGrid();
  CGrid(const CGrid&) = delete;
  CGrid& operator=(const CGrid&) = delete;

  int32_t left, top;
  int32_t cellWidth, cellHeight;
  int32_t hcells, vcells;
  // Cell (i, j), column i and row j, is cells[i * vcells + j]; positive
  // values are distances only while a search runs.
  int32_t* cells = nullptr;
  int32_t cellCount = 0;
};

// -1 when the grid cannot be made (sizes beyond what memory can hold).
int32_t MotionGrid_Create(double left, double top, double hcells, double vcells, double cellWidth,
                          double cellHeight);
void MotionGrid_Destroy(int32_t index);
void MotionGrid_FreeAll();
CGrid* MotionGrid_Data(int32_t index);
void MotionGrid_ClearAll(int32_t index);
void MotionGrid_ClearCell(int32_t index, int32_t i, int32_t j);
void MotionGrid_ClearRectangle(int32_t index, double x1, double y1, double x2, double y2);
void MotionGrid_AddCell(int32_t index, int32_t i, int32_t j);
int32_t MotionGrid_GetCell(int32_t index, int32_t i, int32_t j);
void MotionGrid_AddRectangle(int32_t index, double x1, double y1, double x2, double y2);
void MotionGrid_AddInstance(int32_t index, CInstance* instance, bool precise);
bool MotionGrid_Path(int32_t index, int32_t path, double xstart, double ystart, double xgoal, double ygoal,
                     bool diagonal);
void MotionGrid_Draw(int32_t index);
// Every cell's value (-1 or 0) as a real into the data-structure grid of the
// same size.
void MotionGrid_ToDsGrid(int32_t index, int32_t dsGrid);
