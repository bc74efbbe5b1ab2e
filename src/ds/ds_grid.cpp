#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/ds_memory.h"
#include "core/value_convert.h"
#include "ds/ds_containers.h"
#include "ds/ds_slots.h"

bool g_DsReleaseMode = false;

namespace {

double Conv(const RValue* v) { return KWGetReal(v, 0); }

void SetPlainReal(RValue* cell, double d) {
  const uint32_t flags = cell->flags;
  RValue_Free(cell);
  cell->val = d;
  cell->kind = VALUE_REAL;
  cell->flags = flags;
}

}  // namespace

void DsGrid_ApplyOp(int32_t mode, RValue* cell, const RValue* value) {
  switch (mode) {
    case DS_GRID_SET:
      Ds_Store(cell, value);
      break;
    case DS_GRID_ADD:
      if (cell->kind == VALUE_STRING && value->kind == VALUE_STRING) {
        // The whole join is kept, however long.
        const char* a = RValue_GetString(cell);
        const char* b = RValue_GetString(value);
        std::string joined = std::string(a ? a : "") + (b ? b : "");
        RValue_SetString(cell, joined.c_str());
      } else if (cell->kind != VALUE_STRING && value->kind != VALUE_STRING) {
        SetPlainReal(cell, Conv(cell) + Conv(value));
      } else {
        Ds_Store(cell, value);
      }
      break;
    case DS_GRID_MULTIPLY:
      if (cell->kind == VALUE_STRING || value->kind == VALUE_STRING) break;
      SetPlainReal(cell, Conv(cell) * Conv(value));
      break;
    default:
      break;
  }
}

void CDS_Grid::SetSize(int32_t w, int32_t h) {
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  const int64_t old = int64_t(width) * height;
  for (int64_t i = 0; i < old; ++i) RValue_Free(&cells[i]);
  Ds_Free(cells);
  cells = nullptr;
  width = w;
  height = h;
  const int64_t n = int64_t(w) * h;
  if (n > 0) cells = static_cast<RValue*>(Ds_Alloc(sizeof(RValue) * size_t(n), true));  // every cell the real 0
}

void CDS_Grid::Resize(int32_t w, int32_t h) {
  RValue* oldCells = cells;
  const int32_t oldW = width, oldH = height;
  cells = nullptr;
  width = height = 0;
  SetSize(w, h);
  for (int32_t y = 0; oldCells && y < oldH && y < height; ++y)
    for (int32_t x = 0; x < oldW && x < width; ++x) RValue_Copy(Cell(x, y), &oldCells[int64_t(y) * oldW + x]);
  for (int64_t i = 0; i < int64_t(oldW) * oldH; ++i) RValue_Free(&oldCells[i]);
  Ds_Free(oldCells);
}

void CDS_Grid::Copy(const CDS_Grid* source) {
  if (!source || source == this) return;  // a copy onto itself keeps the cells
  SetSize(source->width, source->height);
  const int64_t n = int64_t(width) * height;
  for (int64_t i = 0; i < n; ++i) RValue_Copy(&cells[i], &source->cells[i]);
}

void CDS_Grid::Clear(const RValue* value) {
  if (!cells) return;  // a grid of width or height 0 has no cells to visit
  // Each cell gets its own copy, so memory order gives the same grid.
  const int64_t n = int64_t(width) * height;
  for (int64_t i = 0; i < n; ++i) Ds_Store(&cells[i], value);
}

CDS_Grid::Box CDS_Grid::Region(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  Box b;
  b.x0 = std::max(std::min(x1, x2), 0);
  b.x1 = std::min(std::max(x1, x2), width - 1);
  b.y0 = std::max(std::min(y1, y2), 0);
  b.y1 = std::min(std::max(y1, y2), height - 1);
  return b;
}

namespace {
int32_t ClampToInt(double d) {
  if (!(d > -2147483648.0)) return INT32_MIN;
  if (!(d < 2147483647.0)) return INT32_MAX;
  return int32_t(d);
}
}  // namespace

CDS_Grid::Box CDS_Grid::DiskBox(double xm, double ym, double r) const {
  Box b;
  b.x0 = std::max(ClampToInt(std::floor(xm - r)), 0);
  b.x1 = std::min(ClampToInt(std::ceil(xm + r)), width - 1);
  b.y0 = std::max(ClampToInt(std::floor(ym - r)), 0);
  b.y1 = std::min(ClampToInt(std::ceil(ym + r)), height - 1);
  return b;
}

template <typename F>
void CDS_Grid::VisitRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, F f) const {
  const Box b = Region(x1, y1, x2, y2);
  if (b.y0 > b.y1) return;
  for (int32_t x = b.x0; x <= b.x1; ++x)
    for (int32_t y = b.y0; y <= b.y1; ++y)
      if (!f(x, y, Cell(x, y))) return;
}

// The cells of a region row by row, in memory order, for the operations
// whose outcome does not depend on the order (each cell changed on its own).
template <typename F>
void CDS_Grid::VisitRegionByRows(int32_t x1, int32_t y1, int32_t x2, int32_t y2, F f) const {
  const Box b = Region(x1, y1, x2, y2);
  if (b.y0 > b.y1 || b.x0 > b.x1) return;
  for (int32_t y = b.y0; y <= b.y1; ++y) {
    RValue* row = Cell(b.x0, y);
    for (int32_t x = b.x0; x <= b.x1; ++x) f(row + (x - b.x0));
  }
}

// The region's cells in the visiting order (column by column) for the
// folds whose answer depends on it (which of near-equal extremes stays
// under the tolerance), read in memory order: a strip of
// columns at a time, each row's run of the strip converted by read into a
// column-major scratch block, which fold then takes a column at a time
// (x, the column's first row, its values, their count). read answers
// false for a cell it does not convert without side effects; the strip it
// lies in is then left unfolded and its first column is the answer
// (b.x1 + 1 when every column was folded), for the caller to go on from
// there cell by cell.
template <typename Read, typename Fold>
int32_t CDS_Grid::FoldByColumns(const Box& b, Read read, Fold fold) const {
  constexpr int64_t kScratchValues = 16384;  // 128 KB: a strip stays in the cache
  constexpr int64_t kLocalValues = 256;
  const int64_t rows = int64_t(b.y1) - b.y0 + 1, columns = int64_t(b.x1) - b.x0 + 1;
  const int64_t strip = std::clamp<int64_t>(kScratchValues / rows, 1, columns);
  double local[kLocalValues];
  std::vector<double> heap;
  double* scratch = local;
  if (strip * rows > kLocalValues) {
    heap.resize(size_t(strip * rows));
    scratch = heap.data();
  }
  for (int32_t xa = b.x0; xa <= b.x1; xa += int32_t(strip)) {
    const int32_t w = int32_t(std::min<int64_t>(strip, int64_t(b.x1) - xa + 1));
    for (int32_t y = b.y0; y <= b.y1; ++y) {
      const RValue* row = Cell(xa, y);
      double* at = scratch + (y - b.y0);
      for (int32_t k = 0; k < w; ++k)
        if (!read(row + k, at + int64_t(k) * rows)) return xa;
    }
    for (int32_t k = 0; k < w; ++k) fold(xa + k, b.y0, static_cast<const double*>(scratch + int64_t(k) * rows), rows);
  }
  return b.x1 + 1;
}

// A fold over the region in the visiting order: by FoldByColumns while the
// cells convert cleanly, then the remaining columns cell by cell by visit.
template <typename Read, typename Fold, typename F>
void CDS_Grid::FoldRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Read read, Fold fold, F visit) const {
  const Box b = Region(x1, y1, x2, y2);
  if (b.y0 > b.y1 || b.x0 > b.x1) return;
  for (int32_t x = FoldByColumns(b, read, fold); x <= b.x1; ++x)
    for (int32_t y = b.y0; y <= b.y1; ++y) visit(x, y, Cell(x, y));
}

template <typename F>
void CDS_Grid::VisitDisk(double xm, double ym, double r, F f) const {
  const Box b = DiskBox(xm, ym, r);
  if (b.y0 > b.y1) return;
  for (int32_t x = b.x0; x <= b.x1; ++x) {
    for (int32_t y = b.y0; y <= b.y1; ++y) {
      const double dx = x - xm, dy = y - ym;
      if (dx * dx + dy * dy <= r * r && !f(x, y, Cell(x, y))) return;
    }
  }
}

void CDS_Grid::CellOp(int32_t gridIndex, int32_t mode, int32_t x, int32_t y, const RValue* value) {
  if (!Inside(x, y)) {
    rel_csol->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", gridIndex, x, y, width,
                     height);
    return;
  }
  DsGrid_ApplyOp(mode, Cell(x, y), value);
}

void CDS_Grid::RegionOp(int32_t mode, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) {
  // Each cell is changed from itself and the value (never a cell of the
  // grid: the built-ins pass their argument), so memory order gives the
  // same cells as the visiting order.
  VisitRegionByRows(x1, y1, x2, y2, [&](RValue* c) { DsGrid_ApplyOp(mode, c, value); });
}

void CDS_Grid::DiskOp(int32_t mode, double xm, double ym, double r, const RValue* value) {
  VisitDisk(xm, ym, r, [&](int32_t, int32_t, RValue* c) {
    DsGrid_ApplyOp(mode, c, value);
    return true;
  });
}

void CDS_Grid::GridRegionOp(int32_t mode, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t xpos, int32_t ypos) {
  if (!source) return;
  const Box b = source->Region(x1, y1, x2, y2);
  int64_t sx0 = b.x0, sx1 = b.x1, sy0 = b.y0, sy1 = b.y1, px = xpos, py = ypos;
  if (px < 0) {
    sx0 -= px;
    px = 0;
  }
  if (py < 0) {
    sy0 -= py;
    py = 0;
  }
  if (sx1 - sx0 + px > width - 1) sx1 = width - px + sx0 - 1;
  if (sy1 - sy0 + py > height - 1) sy1 = height - py + sy0 - 1;
  if (sx1 < sx0 || sy1 < sy0) return;
  // Each axis runs against the shift, so that with the source and the
  // destination the same grid every source cell is read before it is
  // overwritten, whichever axis is outside: every destination cell then
  // gets the same value as in the column-by-column order, and rows
  // outside read both grids in memory order.
  const bool xDown = sx0 < px, yDown = sy0 < py;
  for (int64_t j = 0; j <= sy1 - sy0; ++j) {
    const int64_t y = yDown ? sy1 - j : sy0 + j;
    for (int64_t i = 0; i <= sx1 - sx0; ++i) {
      const int64_t x = xDown ? sx1 - i : sx0 + i;
      const int64_t dx = x - sx0 + px, dy = y - sy0 + py;
      if (x < 0 || y < 0 || dx < 0 || dy < 0 || x >= source->width || y >= source->height || dx >= width ||
          dy >= height)
        continue;
      RValue* to = Cell(int32_t(dx), int32_t(dy));
      const RValue* from = source->Cell(int32_t(x), int32_t(y));
      if (to != from) DsGrid_ApplyOp(mode, to, from);
      else if (mode != DS_GRID_SET) {
        RValue same;
        RValue_Copy(&same, from);
        DsGrid_ApplyOp(mode, to, &same);
        RValue_Free(&same);
      }
    }
  }
}

namespace {
// The numeric conversion of a cell that has no side effects and cannot
// fail (numbers, bools and texts); false for any other kind, whose
// conversion is left to the visit in order.
bool PlainConv(const RValue* c, double* d) {
  switch (RValue_Kind(c)) {
    case VALUE_REAL: case VALUE_BOOL: *d = std::isfinite(c->val) ? c->val : 0.0; return true;  // as Conv
    case VALUE_INT32: case VALUE_INT64: case VALUE_STRING: *d = Conv(c); return true;
    default: return false;
  }
}
}  // namespace

// The sum of the region's values (read converts a cell; false for one it
// does not convert without side effects) taken row by row in memory order,
// when no order of the additions can change it: every value a whole number
// and their magnitudes totalling less than 2^53, so that every partial
// sum, in any order, is a whole number held exactly (and never -0, the sum
// starting at +0). False, with *sum untouched, as soon as a row shows
// otherwise; the caller then adds in the visiting order, whose rounding
// the answer keeps.
template <typename Read>
bool CDS_Grid::ExactSumByRows(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Read read, double* sum) const {
  // Wholeness is tested exactly (a NaN fails it; an infinity passes but
  // fails the bound on the magnitudes).
  constexpr double kExact = 9007199254740992.0;  // 2^53
  const Box b = Region(x1, y1, x2, y2);
  double s = 0.0, magnitude = 0.0;
  for (int32_t y = b.y0; y <= b.y1 && b.x0 <= b.x1; ++y) {
    const RValue* row = Cell(b.x0, y);
    bool whole = true;
    for (int32_t k = 0; k <= b.x1 - b.x0; ++k) {
      double d;
      if (!read(row + k, &d)) return false;
      s += d;
      magnitude += std::fabs(d);
      whole &= std::trunc(d) == d;
    }
    // A total that reached 2^53 reads as 2^53 or more after rounding.
    if (!whole || !(magnitude < kExact)) return false;
  }
  *sum = s;
  return true;
}

void CDS_Grid::GetSum(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  double sum = 0.0;
  if (!ExactSumByRows(x1, y1, x2, y2, PlainConv, &sum)) {
    VisitRegion(x1, y1, x2, y2, [&](int32_t, int32_t, RValue* c) {
      sum += Conv(c);
      return true;
    });
  }
  RValue_Release(result);
  RValue_SetReal(result, sum);
}

namespace {
struct MeanSum {
  double sum = 0.0;
  int64_t n = 0;
  bool operator()(int32_t, int32_t, RValue* c) {
    if (c->kind == VALUE_REAL) {
      sum += c->val;
      ++n;
    }
    return true;
  }
  void Put(RValue* result) const {
    RValue_Release(result);
    RValue_SetReal(result, n >= 1 ? sum / double(n) : 0.0);
  }
};
}  // namespace

void CDS_Grid::GetMean(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  MeanSum m;
  // A skipped cell counts as +0, which changes no sum; the count does not
  // depend on the order.
  int64_t n = 0;
  const bool exact = ExactSumByRows(
      x1, y1, x2, y2,
      [&](const RValue* c, double* d) {
        const bool plain = c->kind == VALUE_REAL;
        *d = plain ? c->val : 0.0;
        n += plain ? 1 : 0;
        return true;
      },
      &m.sum);
  if (exact) m.n = n;
  else VisitRegion(x1, y1, x2, y2, std::ref(m));
  m.Put(result);
}

void CDS_Grid::GetDiskMean(RValue* result, double xm, double ym, double r) const {
  MeanSum m;
  VisitDisk(xm, ym, r, std::ref(m));
  m.Put(result);
}

void CDS_Grid::GetDiskSum(RValue* result, double xm, double ym, double r) const {
  MeanSum m;
  VisitDisk(xm, ym, r, std::ref(m));
  RValue_Release(result);
  RValue_SetReal(result, m.sum);
}

template <typename V>
void CDS_Grid::Extreme(RValue* result, int32_t sign, const char* warning, V visit) const {
  const RValue* best = nullptr;
  bool mix = false;
  visit([&](int32_t, int32_t, RValue* c) {
    if (!best) {
      best = c;
      return true;
    }
    if (!g_DsReleaseMode && ((best->kind == VALUE_STRING) != (c->kind == VALUE_STRING))) mix = true;
    const int32_t cmp = Value_Compare(best, c, g_DsPrecision);
    if (sign > 0 ? cmp < 0 : cmp > 0) best = c;
    return true;
  }, [&](int32_t x, int32_t y0, const double* column, int64_t n) {
    // Real or bool cells, read in memory order: the tolerant comparison
    // sees each as the real it holds, and no text is among them (nor is
    // the best so far).
    int64_t j = 0;
    if (!best) best = Cell(x, y0 + int32_t(j++));
    const double precision = g_DsPrecision;
    double top = best->val;
    int64_t at = -1;
    for (; j < n; ++j) {
      const int32_t cmp = Value_CompareReals(top, column[j], precision);
      if (sign > 0 ? cmp < 0 : cmp > 0) {
        top = column[j];
        at = j;
      }
    }
    if (at >= 0) best = Cell(x, y0 + int32_t(at));
  });
  if (!best) return;
  if (mix) rel_csol->Output("%s", warning);
  Ds_Store(result, best);
}

namespace {
bool RealLike(const RValue* c, double* d) {
  if (RValue_Kind(c) != VALUE_REAL && RValue_Kind(c) != VALUE_BOOL) return false;
  *d = c->val;
  return true;
}
}  // namespace

void CDS_Grid::GetMax(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  Extreme(result, 1, "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n",
          [&](auto visit, auto fold) { FoldRegion(x1, y1, x2, y2, RealLike, fold, visit); });
}

void CDS_Grid::GetMin(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  Extreme(result, -1, "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n",
          [&](auto visit, auto fold) { FoldRegion(x1, y1, x2, y2, RealLike, fold, visit); });
}

void CDS_Grid::GetDiskMax(RValue* result, double xm, double ym, double r) const {
  Extreme(result, 1, "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n",
          [&](auto visit, auto) { VisitDisk(xm, ym, r, visit); });
}

void CDS_Grid::GetDiskMin(RValue* result, double xm, double ym, double r) const {
  Extreme(result, -1, "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n",
          [&](auto visit, auto) { VisitDisk(xm, ym, r, visit); });
}

namespace {
// The first cell equal to the value, in visiting order; the answer is 1 or 0
// (which 0), or its x or y (which 1 or 2), -1 when there is none.
struct ValueFinder {
  const RValue* value;
  bool found = false;
  int32_t x = 0, y = 0;
  bool operator()(int32_t cx, int32_t cy, RValue* c) {
    if (Value_Compare(c, value, g_DsPrecision) != 0) return true;
    found = true;
    x = cx;
    y = cy;
    return false;
  }
  void Put(RValue* result, int32_t which) const {
    RValue_Release(result);
    if (which == 0) RValue_SetReal(result, found ? 1.0 : 0.0);
    else RValue_SetReal(result, found ? double(which == 1 ? x : y) : -1.0);
  }
};
}  // namespace

void CDS_Grid::ValueSearch(RValue* result, int32_t which, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           const RValue* value) const {
  // The first equal cell of the column-by-column visit is the one with the
  // lowest x, and of those the lowest y. Row by row in memory order, each
  // row need look only left of the best so far: a later row's cell in the
  // same column lies below it.
  ValueFinder f{value};
  const Box b = Region(x1, y1, x2, y2);
  int32_t end = b.x1 + 1;
  for (int32_t y = b.y0; y <= b.y1 && b.x0 < end; ++y) {
    const RValue* row = Cell(b.x0, y);
    for (int32_t x = b.x0; x < end; ++x) {
      if (Value_Compare(row + (x - b.x0), value, g_DsPrecision) != 0) continue;
      f.found = true;
      f.x = x;
      f.y = y;
      end = x;
      break;
    }
  }
  f.Put(result, which);
}

void CDS_Grid::ValueDiskSearch(RValue* result, int32_t which, double xm, double ym, double r,
                               const RValue* value) const {
  ValueFinder f{value};
  VisitDisk(xm, ym, r, std::ref(f));
  f.Put(result, which);
}

void CDS_Grid::Sort(int32_t column, int32_t order) {
  if (column < 0 || column >= width || height < 2) return;
  // A bottom-up merge of row numbers: stable, and safe whatever the
  // tolerant comparison answers.
  std::vector<int32_t> rows(static_cast<size_t>(height)), merged(static_cast<size_t>(height));
  for (int32_t i = 0; i < height; ++i) rows[size_t(i)] = i;
  auto before = [&](int32_t a, int32_t b) {
    return order * Value_Compare(Cell(column, a), Cell(column, b), g_DsPrecision) < 0;
  };
  for (int32_t run = 1; run < height; run *= 2) {
    for (int32_t lo = 0; lo < height; lo += 2 * run) {
      const int32_t mid = std::min(lo + run, height), hi = std::min(lo + 2 * run, height);
      int32_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) merged[size_t(k++)] = before(rows[size_t(j)], rows[size_t(i)]) ? rows[size_t(j++)] : rows[size_t(i++)];
      while (i < mid) merged[size_t(k++)] = rows[size_t(i++)];
      while (j < hi) merged[size_t(k++)] = rows[size_t(j++)];
    }
    rows.swap(merged);
  }
  // Move the rows into place (raw moves: no copies, no reference changes).
  auto* sorted = static_cast<RValue*>(Ds_Alloc(sizeof(RValue) * size_t(width) * size_t(height), false));
  for (int32_t r = 0; r < height; ++r)
    std::memcpy(&sorted[int64_t(r) * width], &cells[int64_t(rows[size_t(r)]) * width], sizeof(RValue) * size_t(width));
  Ds_Free(cells);
  cells = sorted;
}

void CDS_Grid::Shuffle(DsRandomInt random) {
  if (!cells || !random) return;
  const int64_t n = int64_t(width) * height * 8;
  for (int64_t k = 0; k < n; ++k) {
    const int32_t x1 = int32_t(random(width)), x2 = int32_t(random(width));
    const int32_t y1 = int32_t(random(height)), y2 = int32_t(random(height));
    if (x1 == x2 && y1 == y2) continue;
    RValue* a = Cell(x1, y1);
    RValue* b = Cell(x2, y2);
    const RValue t = *a;
    *a = *b;
    *b = t;
  }
}
