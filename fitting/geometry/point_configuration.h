// How many dimensions a set of points spans: 0 (one point), 1 (a line), 2 (a plane) or 3,
// judged within rounding relative to the set's extent. Figures use it to refuse point sets
// on which they have no unique fit (a circle through collinear points, a sphere through
// coplanar ones), which the iteration would otherwise end at a saddle or a random figure.
//
// A line is taken through the centroid c and the point farthest from it; the set lies on it
// when no point is farther from it than the tolerance. Likewise a plane through that line
// and the point farthest from the line. Distances are measured directly: the eigenvalues
// of a scatter matrix would square the ratio of widths and lose half the digits.
//
// tolerance = relative_flatness * extent + 64 eps * (largest coordinate magnitude), the
// extent being the largest distance from c: the second term is what rounding of the
// coordinates themselves leaves, wherever the set lies.
#pragma once

#include "kelmo_base.h"

// The relative width below which a set counts as flat: far below any real arc or cap (an
// arc of 1e-6 rad is flatter than this only by its own rounding).
inline constexpr Float relative_flatness = 1e-9;

// Dimensions spanned by the first `columns` coordinates (1 to 3) of the rows of `points`.
// When they span exactly columns - 1 (a line in the plane, a plane in space) and `normal` is
// given, the unit normal of that line or plane goes there (`columns` numbers).
int spanned_dimensions(const Mat& points, int columns, Float* normal = nullptr);

// Throws the unsuitable-configuration ke_exception from `where` when the first `columns`
// coordinates of the figure's points span fewer than `needed` dimensions. The text is the
// one for exactly the necessary number of points when the figure has no redundancy.
void require_spanned_dimensions(const kelmo_base& figure, const char* where, int columns,
                                int needed);
