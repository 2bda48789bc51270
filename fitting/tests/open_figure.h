// open_figure: a figure whose protected state a test may read and set.
//
// A figure's members are protected: the solver, the report and the figures work on them,
// everyone else reads the accessors. Tests that set up one step by hand (a start, the foot
// points, one iteration) or check an intermediate matrix derive from the figure instead and
// make the members public again; the figure itself is unchanged.
#pragma once

#include "kelmo_base.h"

template <class Figure>
class open_figure : public Figure {
public:
    using Figure::Figure;

    // Every member of kelmo_base, in declaration order.
    using Figure::points;
    using Figure::covariance;
    using Figure::approx;
    using Figure::constants;
    using Figure::P;
    using Figure::local_points;
    using Figure::foot_local;
    using Figure::foot_global;
    using Figure::equations;
    using Figure::n;
    using Figure::a;
    using Figure::dim;
    using Figure::c;
    using Figure::u;
    using Figure::nc;
    using Figure::dependent_constraints;
    using Figure::Cxx;
    using Figure::shape;
    using Figure::shift;
    using Figure::angles;
    using Figure::x;
    using Figure::w;
    using Figure::dx;
    using Figure::v;
    using Figure::solved;
    using Figure::covariance_known;
    using Figure::closed_form_allowed;
    using Figure::fits_about_centroid;
    using Figure::work1;
    using Figure::work2;
    using Figure::work3;
    using Figure::work4;
    using Figure::work5;
    using Figure::A;
    using Figure::R_omega;
    using Figure::R_fi;
    using Figure::R_kappa;
    using Figure::R;
    using Figure::dR_domega;
    using Figure::dR_dfi;
    using Figure::dR_dkappa;
    using Figure::R2;
    using Figure::dR2;
    using Figure::outline;
    using Figure::constraint_weight;
    using Figure::start_time;
    using Figure::clock_start;
    using Figure::clock_end;
    using Figure::iteration_clock_start;
    using Figure::iteration_clock_end;
    using Figure::sig0apo;
    using Figure::sig0apr;
    using Figure::iterations;
    using Figure::attempts_made;
    using Figure::attempt_kept;
    using Figure::kept_start;
    using Figure::name;
    using Figure::purpose;
    using Figure::constraints_exact;
    using Figure::steps;
};

// A figure held as kelmo_base (one the factory made) whose type the test does not name: a
// pointer to a member taken through open_figure applies to every figure, as in
// state_of(*figure, &open_base::A).
using open_base = open_figure<kelmo_base>;

template <class T>
const T& state_of(const kelmo_base& figure, T kelmo_base::*member) {
    return figure.*member;
}

// The same for a member of the fit's state, as in state_of(*figure, &fit_state::A).
template <class T>
const T& state_of(const kelmo_base& figure, T fit_state::*member) {
    return figure.fit().*member;
}
