// The keyword-to-figure factory: the one place that turns a job-file keyword into a figure
// object. The main routine and every nested fit (the solver's and the figures' own) go
// through it.
#pragma once

#include <memory>
#include <string>

#include "kelmo_base.h"

// Creates a figure with the constructor that takes the covariance when `covariance` is not
// null, else with the one without it.
using figure_creator = std::unique_ptr<kelmo_base> (*)(const Mat& points, const BandMat* covariance,
                                                       const Vec& constants, const Vec& approx);

template <class Figure>
std::unique_ptr<kelmo_base> make_figure(const Mat& points, const BandMat* covariance, const Vec& constants,
                                        const Vec& approx) {
    if (covariance != nullptr)
        return std::make_unique<Figure>(points, *covariance, constants, approx);
    return std::make_unique<Figure>(points, constants, approx);
}

struct figure_kind {
    const char* keyword;
    int min_constants;       // constants the constructor reads; fewer refuse the block
    figure_creator create;   // nullptr: the keyword names no figure (yet)
};

// 2 for "circle_2d", "circle_2d_radius" and "line_2d", 3 for every other keyword.
int keyword_dim(const std::string& keyword);

// The row of `keyword`, or nullptr when it names no figure.
const figure_kind* find_figure_kind(const std::string& keyword);

// A new figure of `keyword`, or nullptr when the keyword names no figure. A block with
// fewer constants than the figure reads is refused before construction (ke_exception).
std::unique_ptr<kelmo_base> create_figure(const std::string& keyword, const Mat& points,
                                          const BandMat* covariance, const Vec& constants, const Vec& approx);

// Figures outside the keyword table (the unit tests' own figures) are added here; they are
// looked up after the table.
void register_figure_kind(const figure_kind& kind);
