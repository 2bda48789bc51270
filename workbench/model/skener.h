// The virtual scanner engine: a scanner at a chosen world position sweeps a
// regular grid of horizontal directions (hz, outer axis) and zenith angles
// (inner axis), disturbs each aimed direction with pointing noise, meets one
// analytic surface (plochy.h), keeps the nearest hit that lies within the
// range and within |height| <= maxH, disturbs the recorded angles and distance
// with measuring noise, and stores the world point in a pstore.
//
// Use: construct, SetScan, SetAccuracy, SetAngles, Prepare, one Scan...; the
// returned store belongs to the caller. A scan runs to its end without
// letting window messages run.
//
// Noise draws per ray, each NormGenObj::Next: hz pointing, zenith pointing
// (every ray, hit or not); then, only for a hit within range and height,
// zenith measuring, hz measuring, distance.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "dekl.h"
#include "normgen.h"
#include "pointstore.h"
#include "rothmans.h"

// One axis of the ray grid, gon.
struct TAngleRange {
  double start = 0;
  double stop = 0;
  double step = 0;
};

// One direction of the grid, radians.
struct TScanAngles {
  double hz = 0;
  double z = 0;
};

struct TMeasuredPoint {
  bool valid = false;
  TXYZ point;  // world
};

// A grid that cannot be walked: an angle that is not a finite number, or more
// directions than a 32-bit count (and so a store) can hold.
class EScanGrid : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The refusal of a grid whose directions or points do not fit.
extern const char* const ScanGridTooLarge;

class TSkener {
 public:
  // Creating the noise source reseeds the program's uniform generator.
  explicit TSkener(double range);
  TSkener(const TSkener&) = delete;
  TSkener& operator=(const TSkener&) = delete;

  // Each range is taken from start to stop: a start above the stop is carried
  // below it by whole turns (hz 350 to 50 scans -50 to 50). The axis visits
  // start + i step for i = 0 .. count, count being the nearest integer (half
  // to even) to (stop - start) / step, so the last angle may lie up to half a
  // step beyond or before the stop. A step of 0 gives one angle; a negative
  // step counts by its size. Throws EScanGrid (and changes nothing) for a
  // grid that cannot be walked.
  void SetScan(const TXYZ& position, const TAngleRange& hz, const TAngleRange& zenith,
               double range, double maxH);
  // Standard deviations: angles in gon, distance in metres.
  void SetAccuracy(double hzPointing, double zenithPointing, double hzMeasuring,
                   double zenithMeasuring, double distance);
  void SetAngles(double alfa, double beta, double gama);  // surface orientation, gon
  // Directions of the grid that SetScan set: (zenith count + 1) x (hz count + 1).
  int64_t DirectionCount() const;
  // Scanner position in surface coordinates and the aim; after SetScan and
  // SetAngles.
  void Prepare();

  // Parameters as in plochy.h: lengths in metres, k the cone's radius at
  // height 1.
  std::unique_ptr<pstore> ScanPlane(double A, double B, double C, double D);
  std::unique_ptr<pstore> ScanSphere(double r);
  std::unique_ptr<pstore> ScanCylinder(double r);
  std::unique_ptr<pstore> ScanEllipticCylinder(double a, double b);
  std::unique_ptr<pstore> ScanCone(double k);
  std::unique_ptr<pstore> ScanEllipticCone(double a, double b);

  // The steps the scans share.
  // The grid direction at the indices, then the indices move on; more is false
  // on the call that returns the last direction (the indices are then 0).
  void NextGridStep(bool& more, TScanAngles& angles);
  // NextGridStep plus pointing noise; remembers the aimed angles.
  void NextDirection(bool& more, TScanAngles& angles);
  // Unit ray of zenith z and direction hz (radians, scanner frame: zenith 0
  // up, hz counter-clockwise from the scanner's x axis), in surface
  // coordinates.
  TXYZ RayDirection(double z, double hz) const;
  TXYZ RayOrigin() const;  // the scanner in surface coordinates
  // The recorded point of a hit at the last aimed angles; invalid (and no
  // draw) for no hit or a hit beyond the range. A point that comes out not
  // finite is invalid too.
  TMeasuredPoint Measure(const TRayHit& hit);

  double range = 0;  // m
  double maxH = 0;   // m, largest |surface-frame z| of a measured hit
  double zenithStart = 0, zenithStop = 0, zenithStep = 0;  // rad
  double hzStart = 0, hzStop = 0, hzStep = 0;              // rad
  double hzPointingSigma = 0;       // rad
  double zenithPointingSigma = 0;   // rad
  double hzMeasuringSigma = 0;      // rad
  double zenithMeasuringSigma = 0;  // rad
  double distanceSigma = 0;         // m
  NormGenObj noise;
  rothmans::transform frames;
  int32_t zenithCount = 0;  // index of the last zenith step
  int32_t hzCount = 0;      // index of the last hz step
  int32_t zenithIndex = 0;  // next to visit
  int32_t hzIndex = 0;
  double currentHz = 0;      // rad, last aimed, pointing noise included
  double currentZenith = 0;  // rad

 private:
  template <class Surface>
  std::unique_ptr<pstore> Scan(const Surface& surface);
};
