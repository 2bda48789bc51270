// Start values of a torus about a given axis direction, without a nested fit.
//
// With the axis direction d known, the ring centre is the centre of a circle through the
// points projected onto the plane across d (an algebraic circle fit: linear least squares
// on x^2 + y^2 + D x + E y + F = 0). Each point then has its distance rho from the axis and
// its height h along it; on a torus the pairs (rho, h) lie on the tube's circle, centre
// (R2, h0) and radius R1, which a second circle fit of the same kind gives. It needs no
// start of its own, so a fat tube, where the nested circle's residual says little about R1,
// and a tube seen from one side get a sound start as well.
#pragma once

#include <vector>

#include "kelmo_base.h"

struct torus_start_values {
    Float r1 = 0, r2 = 0;
    Float centre[3] = {0, 0, 0};
};

// The torus of a short piece of tube from the cylinder fitted to it (radius, a point q of
// its axis and the unit axis direction t): on a tube bent round a ring of radius R2, a
// point at the distance s along t from q lies farther from the straight axis by about
// s^2 / (2 R2) cos(theta - phi), theta its angle about t and phi that of the direction m
// from the tube towards the ring's centre. A linear fit of the distances over the points
// gives R2 and m; the ring centre is q + R2 m, the axis direction t x m into `d`.
// False when the points show no bend.
bool torus_from_bent_tube(const Mat& points, Float radius, const Float q[3], const Float t[3],
                          torus_start_values& start, Float d[3]);

// The torus about the unit axis direction d (input coordinates) of the points, worked out
// about the point `centre` (the centroid), which is also the ring centre across the axis
// when the projected points have no circle.
torus_start_values torus_about_axis(const Mat& points, const Float d[3], const Float centre[3]);

// torus_about_axis with the ring centre across the axis moved (a compass search from the
// projected points' circle) to the torus nearest the points: on a piece of ring the
// projected points' circle can lie far from the ring centre. Its rms distance into `rms`;
// with `stride` k only every k-th point is used; the search ends when its step is below
// `resolution` times the points' spread across the axis.
torus_start_values torus_about_axis_refined(const Mat& points, const Float d[3], const Float centre[3],
                                            Float& rms, int stride = 1, Float resolution = 1e-3);

// The root mean square of the distances of the points from the start's torus about the
// unit axis direction d.
Float torus_start_rms(const Mat& points, const torus_start_values& start, const Float d[3]);

// torus_about_axis for 200 axis directions spread evenly over the half sphere; the one
// whose torus lies nearest the points goes into `d` and its torus is returned. A tube seen
// from one side hides its axis from the spread of the points and from their circle.
torus_start_values torus_by_axis_scan(const Mat& points, const Float centre[3], Float d[3]);

// The scan of torus_by_axis_scan judged by torus_about_axis_refined: a piece of ring and of
// tube, whose plain starts all lie far from it, still shows its axis this way.
// The `count` best directions (no two within 15 degrees), each with its torus.
struct scanned_torus {
    torus_start_values start;
    Float d[3] = {0, 0, 1};
};
std::vector<scanned_torus> torus_by_refined_axis_scan(const Mat& points, const Float centre[3], int count);

// The torus of a short piece of tube by a scan of its bend: the ring centre at q + R2 m for
// 72 directions m across the cylinder's axis t and 40 ring radii R2 from 1.05 to 50 times
// the tube's radius; the one nearest the points. It stands in where the linear fit of
// torus_from_bent_tube is far off (a piece of ring of 90 degrees or more, a partial tube).
torus_start_values torus_by_bend_scan(const Mat& points, Float radius, const Float q[3], const Float t[3],
                                      Float d[3]);
