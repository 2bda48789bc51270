#include "SSelect.h"

#include <GL/glu.h>

#include <atomic>
#include <cmath>
#include <utility>

#include "NumText.h"
#include "UnitRepositoryGrid.h"

namespace {

// Grid headings in the program's 8-bit code page (Windows-1250): "č.b."
// is the Czech short form of "point number".
const char* const Headings[4] = {"\xE8.b.", "X/m", "Y/m", "Z/m"};

constexpr int32_t GridColumns = 4;
constexpr int32_t GridColWidth = 100;
constexpr int32_t GridRowHeight = 16;

// Canvas pixel of a window position: nearest integer, ties to even. False
// for positions no canvas has (not a number, or so far out that the cross
// around it would leave the 32-bit range).
constexpr double FarthestPixel = 1.0e9;

bool CanvasPixel(double v, int32_t& pixel) {
  const double r = std::nearbyint(v);
  if (!(r >= -FarthestPixel && r <= FarthestPixel)) return false;
  pixel = static_cast<int32_t>(r);
  return true;
}

}  // namespace

uint64_t TSingleSelect::NextSerial() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

TSingleSelect::TSingleSelect() = default;

TSingleSelect::TSingleSelect(const TViewRecord* view) : view_(view) {}

TSingleSelect::~TSingleSelect() { Clear(); }

void TSingleSelect::Add(const TVec3& p) { points_.push_back(p); }

int32_t TSingleSelect::Count() const { return static_cast<int32_t>(points_.size()); }

void TSingleSelect::Clear() { points_.clear(); }

bool TSingleSelect::Delete(int32_t i) {
  if (i < 0 || i >= Count()) return false;
  points_.erase(points_.begin() + i);
  return true;
}

bool TSingleSelect::Exchange(int32_t i, int32_t j) {
  if (i < 0 || i >= Count() || j < 0 || j >= Count()) return false;
  std::swap(points_[static_cast<std::size_t>(i)], points_[static_cast<std::size_t>(j)]);
  return true;
}

void TSingleSelect::Draw(TCanvas2D& form) const {
  if (view_ != nullptr) DrawWithView(form, *view_);
}

// Every point is drawn wherever it projects, behind the camera too; only a
// point without any window position (in the eye's plane) is left out.
void TSingleSelect::DrawWithView(TCanvas2D& form, TViewRecord view) const {
  if (points_.empty() || color_ == ColorNone) return;
  form.SetFontColor(color_);
  form.SetPenColor(color_);
  form.SetBrushColor(0);
  form.SetFontSize(fontSize_);

  struct TPixel {
    bool drawn;
    int32_t x, y;
  };
  std::vector<TPixel> pixels(points_.size(), TPixel{false, 0, 0});
  const int32_t height = form.ClientHeight();
  for (std::size_t j = 0; j < points_.size(); ++j) {
    double wx = 0, wy = 0, wz = 0;
    if (gluProject(static_cast<double>(points_[j][0]), static_cast<double>(points_[j][1]),
                   static_cast<double>(points_[j][2]), view.ModelView.data(),
                   view.Projection.data(), view.Viewport.data(), &wx, &wy, &wz) != GL_TRUE)
      continue;
    int32_t x = 0, up = 0;
    if (!CanvasPixel(wx, x) || !CanvasPixel(wy, up)) continue;
    pixels[j] = {true, x, height - up};
  }

  const int32_t c = crossSize_;
  for (std::size_t j = 0; j < points_.size(); ++j) {
    if (!pixels[j].drawn) continue;
    const int32_t x = pixels[j].x, y = pixels[j].y;
    // A stroke leaves out its end pixel: ending one further includes it.
    form.MoveTo(x, y - c);
    form.LineTo(x, y + c + 1);
    form.MoveTo(x - c, y);
    form.LineTo(x + c + 1, y);
    form.TextOut(x + 2, y + 1, std::to_string(j));
  }
}

void TSingleSelect::FillGrid(TGridText& grid) const {
  const std::size_t n = points_.size();
  grid.ColCount = GridColumns;
  grid.FixedRows = n > 0 ? 1 : 0;
  grid.FixedCols = n > 0 ? 1 : 0;
  grid.DefaultRowHeight = GridRowHeight;
  grid.ColWidths.assign(GridColumns, GridColWidth);
  grid.Cells.assign(n + 1, {});
  grid.Cells[0].assign(std::begin(Headings), std::end(Headings));
  for (std::size_t j = 0; j < n; ++j) {
    const TVec3& p = points_[j];
    grid.Cells[j + 1] = {std::to_string(j), FormatFixed(p[0], 10), FormatFixed(p[1], 10),
                         FormatFixed(p[2], 10)};
  }
}
