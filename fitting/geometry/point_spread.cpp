/*
 * Measures the size of a point set: its centroid, the root-mean-square distance from it, and in
 * facts_of also the largest distance and the sum of squared coordinates, read in two passes over
 * the rows.
 */
#include "point_spread.h"

#include <algorithm>
#include <cmath>

using linalg::Float;
using linalg::Index;
using linalg::Mat;

void centroid_of(const Mat& points, Float* c) {
    const Index n = points.rows();
    for (Index j = 1; j <= points.cols() && j <= 3; ++j) {
        Float mean = 0;
        for (Index k = 1; k <= n; ++k) mean += points(k, j);
        // Columns after the third are never read; with no rows every written entry is 0.
        c[j - 1] = n > 0 ? mean / n : 0;
    }
}

Float rms_spread(const Mat& points) {
    const Index n = points.rows(), dim = points.cols();
    // c holds three entries, so sets with more columns get spread 0.
    if (n == 0 || dim > 3) return 0;
    Float c[3];
    centroid_of(points, c);
    Float sum = 0;
    for (Index j = 1; j <= dim; ++j)
        for (Index k = 1; k <= n; ++k) sum += (points(k, j) - c[j - 1]) * (points(k, j) - c[j - 1]);
    return std::sqrt(sum / n);
}

point_facts facts_of(const Mat& points) {
    // Two passes over the coordinates, row by row: a large job reads them once for the centroid
    // and the squares, once for the distances.
    point_facts facts;
    const Index n = points.rows(), dim = points.cols();
    if (n == 0 || dim > 3) return facts;
    // Walks the storage as consecutive rows of dim values, advancing p by dim per point.
    const Float* p = points.begin();
    Float c[3] = {0, 0, 0};
    for (Index i = 0; i < n; ++i, p += dim)
        for (Index j = 0; j < dim; ++j) {
            c[j] += p[j];
            facts.squares += p[j] * p[j];
        }
    // The first pass must finish before the distances, since they need the whole centroid.
    for (Index j = 0; j < dim; ++j) c[j] /= n;
    Float sum = 0;
    p = points.begin();
    for (Index i = 0; i < n; ++i, p += dim) {
        Float d2 = 0;
        for (Index j = 0; j < dim; ++j) d2 += (p[j] - c[j]) * (p[j] - c[j]);
        sum += d2;
        facts.extent = std::max(facts.extent, std::sqrt(d2));
    }
    facts.spread = std::sqrt(sum / n);
    return facts;
}
