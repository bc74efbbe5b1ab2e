/*
 * Keeps a table of motion grids, each a rectangle of the room cut into equal cells that hold 0
 * (free) or -1 (forbidden), reached through the index MotionGrid_Create returns. Cells are marked
 * one at a time, by rectangle or by an instance's bounding box. MotionGrid_Path runs a
 * breadth-first search from the start cell, writing each reached cell's step count plus one into
 * the cell and queueing it in a shared ring. When the goal is reached, the path is traced back
 * through cells one step nearer, and then every positive cell is reset to 0, so between searches
 * cells hold only 0 or -1. World coordinates map to cells by subtracting the grid's corner and
 * dividing by the cell size.
 */
#include "world/collision/motion_grid.h"

#include <cmath>
#include <vector>

#include "core/error.h"
#include "ds/ds_containers.h"
#include "gfx/primitives.h"
#include "object/instance.h"
#include "world/collision/collision.h"
#include "world/rooms/path.h"

namespace {

// Beyond this many cells a grid is refused: its cells alone would take a
// gigabyte.
constexpr int64_t kMaxCells = int64_t(1) << 28;

// Grids by index. A destroyed grid leaves a null slot that the next MotionGrid_Create fills, so
// the indices of live grids never move.
std::vector<CGrid*> s_grids;

// The search queue: a ring of cell indices whose capacity is a power of two.
struct CellQueue {
  std::vector<int32_t> ring;
  uint32_t read = 0, write = 0, count = 0;
  // The ring is allocated once with 4096 entries and kept between searches; a reset only rewinds
  // the counters.
  void Reset() {
    if (ring.empty()) ring.assign(4096, 0);
    read = write = count = 0;
  }
  void Push(int32_t cell) {
    // Grows before the ring would fill, doubling it so the mask ring.size() - 1 stays valid, and
    // copies the live entries to the front in queue order: with 4096 slots and read at 4000, queue
    // entry n lands at slot n of the new 8192-slot ring.
    if (count + 1 >= ring.size()) {
      std::vector<int32_t> bigger(ring.size() * 2);
      for (uint32_t n = 0; n < count; ++n) bigger[n] = ring[(read + n) & (ring.size() - 1)];
      ring.swap(bigger);
      read = 0;
      write = count;
    }
    ring[write] = cell;
    write = (write + 1) & uint32_t(ring.size() - 1);
    ++count;
  }
  int32_t Pop() {
    const int32_t c = ring[read];
    read = (read + 1) & uint32_t(ring.size() - 1);
    --count;
    return c;
  }
};
CellQueue s_queue;

// Truncates toward zero, maps NaN to 0 and saturates outside the int32 range, so 1e12 becomes
// INT32_MAX.
int32_t ToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}

// Integer division truncates toward zero: with left 0 and cellWidth 32, x 70 gives column 2.
// Callers clamp or check the result before using it as a column or row.
int64_t Column(const CGrid* g, double x) { return (int64_t(ToInt(x)) - g->left) / g->cellWidth; }
int64_t Row(const CGrid* g, double y) { return (int64_t(ToInt(y)) - g->top) / g->cellHeight; }

bool Inside(const CGrid* g, int64_t i, int64_t j) { return i >= 0 && i < g->hcells && j >= 0 && j < g->vcells; }

// Column-major: the vcells cells of column i are contiguous. There is no bounds check, so callers
// test Inside or clamp first.
int32_t& Cell(CGrid* g, int64_t i, int64_t j) { return g->cells[i * g->vcells + j]; }

// The clamped columns and rows of a rectangle; false when it misses the grid.
bool CellRange(const CGrid* g, double x1, double y1, double x2, double y2, int64_t* i0, int64_t* j0, int64_t* i1,
               int64_t* j1) {
  *i0 = std::max<int64_t>(0, Column(g, std::fmin(x1, x2)));
  *i1 = std::min<int64_t>(g->hcells - 1, Column(g, std::fmax(x1, x2)));
  *j0 = std::max<int64_t>(0, Row(g, std::fmin(y1, y2)));
  *j1 = std::min<int64_t>(g->vcells - 1, Row(g, std::fmax(y1, y2)));
  return *i0 <= *i1 && *j0 <= *j1;
}

// Writes value into every cell the rectangle touches, with its corners in any order; an unknown
// index or a rectangle off the grid changes nothing.
void FillRectangle(int32_t index, double x1, double y1, double x2, double y2, int32_t value) {
  CGrid* g = MotionGrid_Data(index);
  int64_t i0, j0, i1, j1;
  if (!g || !CellRange(g, x1, y1, x2, y2, &i0, &j0, &i1, &j1)) return;
  for (int64_t i = i0; i <= i1; ++i)
    for (int64_t j = j0; j <= j1; ++j) Cell(g, i, j) = value;
}

// A half-open test done in double, so a point on the right or bottom edge is outside and corner
// plus size cannot overflow int32.
bool InsideGrid(const CGrid* g, double x, double y) {
  return x >= g->left && x < double(g->left) + double(g->hcells) * g->cellWidth && y >= g->top &&
         y < double(g->top) + double(g->vcells) * g->cellHeight;
}

}  // namespace

CGrid::CGrid(int32_t l, int32_t t, int32_t h, int32_t v, int32_t cw, int32_t ch)
    : left(l), top(t), cellWidth(cw), cellHeight(ch), hcells(h), vcells(v) {
  // Fits in int32 because MotionGrid_Create refuses more than kMaxCells. A grid with zero cells
  // still gets one zeroed int, so cells is never null.
  cellCount = h * v;
  cells = new int32_t[size_t(cellCount) > 0 ? size_t(cellCount) : 1]();
}

CGrid::~CGrid() { delete[] cells; }

int32_t MotionGrid_Create(double left, double top, double hcells, double vcells, double cellWidth,
                          double cellHeight) {
  // Negative counts become 0 and give an empty grid rather than an error.
  const int32_t h = std::max(0, ToInt(hcells)), v = std::max(0, ToInt(vcells));
  if (int64_t(h) * int64_t(v) > kMaxCells) {
    ShowErrorMessage("mp_grid_create: the grid has too many cells", false);
    return -1;
  }
  // A cell narrower than a pixel would make every coordinate divide by zero.
  const int32_t cw = std::max(1, ToInt(cellWidth)), ch = std::max(1, ToInt(cellHeight));
  CGrid* g = new CGrid(ToInt(left), ToInt(top), h, v, cw, ch);
  // The lowest free slot is reused before the table grows.
  for (size_t n = 0; n < s_grids.size(); ++n) {
    if (!s_grids[n]) {
      s_grids[n] = g;
      return int32_t(n);
    }
  }
  s_grids.push_back(g);
  return int32_t(s_grids.size()) - 1;
}

CGrid* MotionGrid_Data(int32_t index) {
  return index >= 0 && size_t(index) < s_grids.size() ? s_grids[size_t(index)] : nullptr;
}

void MotionGrid_Destroy(int32_t index) {
  CGrid* g = MotionGrid_Data(index);
  if (!g) return;
  delete g;
  // The slot stays null so the other indices keep their grids.
  s_grids[size_t(index)] = nullptr;
}

void MotionGrid_FreeAll() {
  // Deleting a null slot does nothing. After the clear, the next grid made gets index 0.
  for (CGrid* g : s_grids) delete g;
  s_grids.clear();
  s_grids.shrink_to_fit();
}

void MotionGrid_ClearAll(int32_t index) {
  CGrid* g = MotionGrid_Data(index);
  if (!g) return;
  for (int32_t n = 0; n < g->cellCount; ++n) g->cells[n] = 0;
}

void MotionGrid_ClearCell(int32_t index, int32_t i, int32_t j) {
  CGrid* g = MotionGrid_Data(index);
  if (g && Inside(g, i, j)) Cell(g, i, j) = 0;
}

void MotionGrid_AddCell(int32_t index, int32_t i, int32_t j) {
  CGrid* g = MotionGrid_Data(index);
  if (g && Inside(g, i, j)) Cell(g, i, j) = -1;
}

// Also -1 for an unknown grid or a cell outside it, so those read as forbidden.
int32_t MotionGrid_GetCell(int32_t index, int32_t i, int32_t j) {
  CGrid* g = MotionGrid_Data(index);
  return (g && Inside(g, i, j)) ? Cell(g, i, j) : -1;
}

void MotionGrid_ClearRectangle(int32_t index, double x1, double y1, double x2, double y2) {
  FillRectangle(index, x1, y1, x2, y2, 0);
}

void MotionGrid_AddRectangle(int32_t index, double x1, double y1, double x2, double y2) {
  FillRectangle(index, x1, y1, x2, y2, -1);
}

void MotionGrid_AddInstance(int32_t index, CInstance* inst, bool precise) {
  CGrid* g = MotionGrid_Data(index);
  if (!g || !inst) return;
  // The box must be current before it is mapped to cells.
  if (inst->bboxDirty) Collision_ComputeBox(inst, true);
  int64_t i0, j0, i1, j1;
  if (!CellRange(g, inst->bbox_left, inst->bbox_top, inst->bbox_right, inst->bbox_bottom, &i0, &j0, &i1, &j1)) return;
  for (int64_t i = i0; i <= i1; ++i) {
    for (int64_t j = j0; j <= j1; ++j) {
      // Without precise, every cell the bounding box touches becomes forbidden.
      if (!precise) {
        Cell(g, i, j) = -1;
        continue;
      }
      // A cell that is already forbidden needs no shape test.
      if (Cell(g, i, j) < 0) continue;
      const double cx = double(g->left) + double(g->cellWidth) * double(i);
      const double cy = double(g->top) + double(g->cellHeight) * double(j);
      // The cell's rectangle is inclusive, hence the -1 on its far edges: a 32-wide cell at x 64
      // spans 64 to 95.
      if (inst->CollisionRectangle(float(cx), float(cy), float(cx + g->cellWidth - 1), float(cy + g->cellHeight - 1),
                                   true))
        Cell(g, i, j) = -1;
    }
  }
}

bool MotionGrid_Path(int32_t index, int32_t pathIndex, double xs, double ys, double xg, double yg, bool diagonal) {
  CGrid* g = MotionGrid_Data(index);
  CPath* path = Path_Data(pathIndex);
  if (!g || !path) return false;
  // The ring is reset first, so every search starts with an empty queue.
  s_queue.Reset();
  if (!InsideGrid(g, xs, ys) || !InsideGrid(g, xg, yg)) return false;
  const int64_t si = Column(g, xs), sj = Row(g, ys), gi = Column(g, xg), gj = Row(g, yg);
  // A forbidden start or goal fails before any cell is marked, so there is nothing to clean up.
  if (Cell(g, si, sj) < 0 || Cell(g, gi, gj) < 0) return false;

  const int32_t vc = g->vcells;
  // The start holds 1 so that 0 keeps meaning unvisited; a cell k steps away holds k + 1.
  Cell(g, si, sj) = 1;
  s_queue.Push(int32_t(si * vc + sj));
  bool found = false;
  while (s_queue.count > 0) {
    const int32_t c = s_queue.Pop();
    const int64_t ci = c / vc, cj = c % vc;
    const int32_t d = g->cells[c];
    // Because the search is breadth-first, the goal is first dequeued at its least step count.
    if (ci == gi && cj == gj) {
      found = true;
      break;
    }
    // Each neighbour's state is read before any of them is marked, so the diagonal tests below see
    // the grid as it was when this cell was taken.
    auto Free = [&](int64_t i, int64_t j) { return Inside(g, i, j) && Cell(g, i, j) == 0; };
    const bool l = Free(ci - 1, cj), r = Free(ci + 1, cj), u = Free(ci, cj - 1), dn = Free(ci, cj + 1);
    const bool ld = Free(ci - 1, cj + 1), lu = Free(ci - 1, cj - 1), rd = Free(ci + 1, cj + 1),
               ru = Free(ci + 1, cj - 1);
    auto Visit = [&](int64_t i, int64_t j) {
      Cell(g, i, j) = d + 1;
      s_queue.Push(int32_t(i * vc + j));
    };
    if (l) Visit(ci - 1, cj);
    if (r) Visit(ci + 1, cj);
    if (u) Visit(ci, cj - 1);
    if (dn) Visit(ci, cj + 1);
    // A diagonal is taken only when both orthogonal cells beside it were free and unvisited, so
    // the path never cuts past a forbidden corner.
    if (diagonal) {
      if (ld && l && dn) Visit(ci - 1, cj + 1);
      if (lu && l && u) Visit(ci - 1, cj - 1);
      if (rd && r && dn) Visit(ci + 1, cj + 1);
      if (ru && r && u) Visit(ci + 1, cj - 1);
    }
  }

  if (found) {
    path->Clear();
    path->SetKind(0);
    path->SetClosed(false);
    // Points are added from goal to start and then reversed. The ends are the exact start and goal
    // positions; the points between are centres of the cells stepped through.
    path->AddPoint(float(xg), float(yg), 100);
    int64_t ci = gi, cj = gj;
    // The orthogonal steps come first, so the trace-back prefers them over a diagonal parent with
    // the same count; without diagonal, only the first four are tried.
    const int64_t steps[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    while (!(ci == si && cj == sj)) {
      const int32_t d = Cell(g, ci, cj);
      bool moved = false;
      for (int32_t k = 0; k < (diagonal ? 8 : 4) && !moved; ++k) {
        const int64_t ni = ci + steps[k][0], nj = cj + steps[k][1];
        if (Inside(g, ni, nj) && Cell(g, ni, nj) == d - 1) {
          ci = ni;
          cj = nj;
          moved = true;
        }
      }
      if (!moved) break;  // cannot happen: every visited cell has a parent one less
      // The start cell adds no centre, since its exact position is added below. A start and goal
      // in the same cell give a two-point path.
      if (ci == si && cj == sj) break;
      // The cell centre is computed in integer arithmetic: with left 0 and cellWidth 32, column 2
      // gives 64 + 16 = 80.
      path->AddPoint(float(int64_t(g->left) + int64_t(g->cellWidth) * ci + g->cellWidth / 2),
                     float(int64_t(g->top) + int64_t(g->cellHeight) * cj + g->cellHeight / 2), 100);
    }
    path->AddPoint(float(xs), float(ys), 100);
    path->Reverse();
  }
  // Resets every step count after success or failure and leaves the -1 cells untouched.
  for (int32_t n = 0; n < g->cellCount; ++n)
    if (g->cells[n] > 0) g->cells[n] = 0;
  return found;
}

void MotionGrid_Draw(int32_t index) {
  CGrid* g = MotionGrid_Data(index);
  if (!g) return;
  for (int32_t i = 0; i < g->hcells; ++i) {
    for (int32_t j = 0; j < g->vcells; ++j) {
      // Forbidden and free cells are drawn in two fixed colours.
      const uint32_t colour = Cell(g, i, j) < 0 ? 255u : 32768u;
      const float x1 = float(double(g->left) + double(g->cellWidth) * i);
      const float y1 = float(double(g->top) + double(g->cellHeight) * j);
      GR_Draw_RectangleColour(x1, y1, x1 + float(g->cellWidth), y1 + float(g->cellHeight), colour, colour, colour,
                              colour, 0);
    }
  }
}

void MotionGrid_ToDsGrid(int32_t index, int32_t dsGrid) {
  CGrid* g = MotionGrid_Data(index);
  CDS_Grid* d = g_DsGrids.Get(dsGrid);
  if (!g || !d) {
    ShowErrorMessage("Invalid source or destination grid", false);
    return;
  }
  // The sizes must match exactly, columns to width and rows to height.
  if (d->Width() != g->hcells || d->Height() != g->vcells) {
    ShowErrorMessage("Error, grid sizes do not match (mp_grid_to_ds_grid) ", false);
    return;
  }
  for (int32_t i = 0; i < g->hcells; ++i)
    for (int32_t j = 0; j < g->vcells; ++j) {
      RValue v{};
      RValue_SetReal(&v, Cell(g, i, j));
      d->CellOp(dsGrid, 1, i, j, &v);  // set
    }
}
