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
        c[j - 1] = n > 0 ? mean / n : 0;
    }
}

Float rms_spread(const Mat& points) {
    const Index n = points.rows(), dim = points.cols();
    if (n == 0 || dim > 3) return 0;
    Float c[3];
    centroid_of(points, c);
    Float sum = 0;
    for (Index j = 1; j <= dim; ++j)
        for (Index k = 1; k <= n; ++k) sum += (points(k, j) - c[j - 1]) * (points(k, j) - c[j - 1]);
    return std::sqrt(sum / n);
}

Float largest_distance_from_centroid(const Mat& points) {
    const Index n = points.rows(), dim = points.cols();
    if (n == 0 || dim > 3) return 0;
    Float c[3];
    centroid_of(points, c);
    Float largest = 0;
    for (Index k = 1; k <= n; ++k) {
        Float d2 = 0;
        for (Index j = 1; j <= dim; ++j) d2 += (points(k, j) - c[j - 1]) * (points(k, j) - c[j - 1]);
        largest = std::max(largest, std::sqrt(d2));
    }
    return largest;
}

point_facts facts_of(const Mat& points) {
    point_facts facts;
    facts.spread = rms_spread(points);
    facts.extent = largest_distance_from_centroid(points);
    for (Index i = 1; i <= points.rows(); ++i)
        for (Index j = 1; j <= points.cols(); ++j) facts.squares += points(i, j) * points(i, j);
    return facts;
}
