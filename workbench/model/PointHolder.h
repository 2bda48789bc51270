// One point cloud: its points, name, drawing sizes, home and current camera,
// camera steps, pick radius, the view record of its last drawing, the text of
// its last failed load, its line store and its single points.
//
// The methods are spread over several files by concern: life cycle, editing
// and vector routines (PointHolder.cpp), point files (PointHolderFiles.cpp),
// selection and picking (PointHolderSelection.cpp), camera and drawing
// (PointHolderView.cpp, except the pure set-up in PointHolderCamera.cpp),
// colours and measurements (PointHolderMeasure.cpp, except Statistics in
// PointHolderStats.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "SSelect.h"
#include "Typesy.h"
#include "UnitLines.h"

class pstore;

class TPHolder {
 public:
  explicit TPHolder(const std::string& name);
  // The line store and single points hold addresses into the cloud: it must
  // never move or be copied, so it lives behind a std::unique_ptr.
  TPHolder(const TPHolder&) = delete;
  TPHolder& operator=(const TPHolder&) = delete;
  TPHolder(TPHolder&&) = delete;
  TPHolder& operator=(TPHolder&&) = delete;

  // ---- life cycle and access
  void Clear();                    // no points; lines, singles, name, views kept
  void SetPointCount(int32_t n);   // new slots are all-zero records
  int32_t PointCount() const;
  bool HasPoints() const;
  std::string GetName() const;
  void SetName(const std::string& name);
  void AddPoint(const TPointRec& rec);  // fills slot FillCount while there is room
  TPointRec GetPointRec(int32_t i) const;
  TVec3 GetInputCoords(int32_t i) const;
  TVec3 GetDisplayCoords(int32_t i) const;
  bool IsSelected(int32_t i) const;
  int32_t CountSelected(int32_t& last) const;  // last untouched when none
  int32_t CountHidden(int32_t& last) const;

  // ---- editing the point array
  void DeleteSelected();
  void DeleteHidden();
  std::unique_ptr<TPointsClass> ExtractSelected() const;
  std::unique_ptr<TPointsClass> ExtractHidden() const;
  void AppendPoints(const TPointsClass& src);  // then FitView and ResetView
  void AppendScan(const pstore& store);        // the view is not refitted

  // ---- point files; an EInOutError (Platform.h) reports a file that cannot
  // be opened, created or written. A load that fails leaves the cloud as it
  // was (points, name, view) and says why in LastError and the message log.
  bool LoadTxt(const std::string& fileName);
  bool LoadXyzi(const std::string& fileName);
  bool LoadDat(const std::string& fileName);
  bool SaveDat(const std::string& fileName) const;
  bool ExportSelected(const std::string& fileName) const;
  // The fitting job: the figure's keyword, the selected points whose
  // coordinates the fitting program reads as finite numbers, then the
  // constants when there are any. FitInputText is the job's text, empty when
  // no point is selected.
  bool WriteFitInput(const std::string& fileName, const std::string& figure,
                     const std::string& constants) const;
  std::string FitInputText(const std::string& figure, const std::string& constants) const;

  // ---- selection, visibility, projection and picking (window coordinates:
  // pixels, x from the left, y from the bottom of the view)
  void SetSelected(int32_t i, bool value);
  void ToggleNearest(int32_t x, int32_t y);
  void SelectInRect(int32_t top, int32_t left, int32_t bottom, int32_t right,
                    bool value, bool invert);
  bool InRect(int32_t i, int32_t top, int32_t left, int32_t bottom, int32_t right) const;
  void SelectAll();
  void InvertSelection();
  void ClearSelection();
  void Hide(uint8_t which);  // 0 hide selected, 1 hide unselected
  void ShowAll();
  // Window position of display coordinates p through the given view record;
  // false when the projection is undefined (w <= 0).
  static bool ProjectPoint(const TViewRecord& view, const TVec3& p, long double& winX,
                           long double& winY, long double& winZ);
  void ProjectAll();
  bool NearestPoint(int32_t x, int32_t y, int32_t& i);
  bool TargetNearest(int32_t x, int32_t y, int32_t& i);
  void SetTargetToPoint(int32_t i);

  // ---- camera and drawing
  void ApplySettings(const TViewSettings& settings);
  void Centroid();  // home target := mean display coordinates
  void HomeEye();   // home eye from the home target and the points
  void FitView();   // Centroid, HomeEye, up (0, 0, 1), current := home; no OpenGL
  void ResetView();
  void SetView() const;
  bool Zoom(int32_t n, bool large);
  void MoveEye(int32_t dx, int32_t dy, bool large);
  void MoveTarget(int32_t dx, int32_t dy, bool large);
  void Draw();
  void DrawTarget() const;

  // ---- colours, statistics and measurements
  void SetColor(bool selected, bool visible, uint8_t index);
  void ResetColors();
  void RandomColors();
  void ColorByIntensity();
  void ColorByIndex();
  void IntensityFromIndex();
  // max and min (input coordinates) are written only when there are points.
  void Statistics(int32_t& total, int32_t& visible, int32_t& selected, TVec3& max,
                  TVec3& min) const;
  void InfoLines(TMultitext& lines) const;
  std::string SelectedCountText() const;
  void PointInfoLines(TMultitext& lines) const;
  void PointInfoOf(int32_t i, TMultitext& lines) const;
  bool FindTwoSelected(int32_t& first, int32_t& second) const;
  bool Distance(long double& d, int32_t kind) const;  // 0 slope, 1 horizontal, 2 vertical
  std::string DistanceText(int32_t kind) const;
  bool Angle(long double& a, int32_t kind) const;  // 0 zenith angle, 1 bearing; radians
  std::string AngleText(int32_t kind) const;       // gon

  // ---- fields
  TPoints Points;
  int32_t FillCount = 0;
  std::string Name;
  double PointSize = 1.0;
  double SelPointSize = 3.0;
  TCameraRec HomeCamera;
  TCameraRec Camera;
  long double AngleStep = 0.025L;
  long double SmallAngleStep = 0.005L;
  long double DistStep = 10.0L;
  long double SmallDistStep = 1.0L;
  long double PickRadius = 12.0L;
  TViewRecord ViewRecord{};
  std::string LastError;
  // Made with the cloud and never replaced: TRepository::ActiveSingles and
  // the windows keep their addresses.
  const std::unique_ptr<TOLines> Lines = std::make_unique<TOLines>(&ViewRecord, &PickRadius);
  const std::unique_ptr<TSingleSelect> Singles = std::make_unique<TSingleSelect>(&ViewRecord);

  // The unused bytes of binary point records as a file held them, so a
  // point read from one is written back byte for byte. Either empty (every
  // pad byte zero) or as long as Points; kept apart from the records so a
  // point costs no more memory for them.
  using TPadBytes = std::array<uint8_t, 16>;
  std::vector<TPadBytes> PadBytes;
};

// ---- vector and record routines
void SetVec(TVec3& v, long double x, long double y, long double z);
void CopyVec3(const TVec3& src, TVec3& dst);
void CopyPointRec(const TPointRec& src, TPointRec& dst);
void CopyCameraRec(const TCameraRec& src, TCameraRec& dst);
// Square root of the sum of squared differences over components first..last;
// 0 when last < first.
long double PartialDistance(const TVec3& a, const TVec3& b, int first, int last);
long double Distance3D(const TVec3& a, const TVec3& b);
long double DistanceXY(const TVec3& a, const TVec3& b);
long double DistanceZ(const TVec3& a, const TVec3& b);
long double WindowDistance(const TWinPos& a, const TWinPos& b);
// Direction angle of (dx, dy) from +x towards +y in [0, 2 pi); false (angle 0)
// for the zero vector.
bool Bearing(long double& angle, long double dx, long double dy);
// Angle from straight up; false (angle untouched) for the zero vector.
bool ZenithAngle(long double& angle, long double dx, long double dy, long double dz);
// Turns p about centre c by the given azimuth and zenith steps at constant
// distance; false when p lies straight above or below c.
bool OrbitPoint(const TVec3& centre, TVec3& p, long double dAzimuth, long double dZenith);
// Yellow (lowest) - green - red (highest) ramp.
void IntensityRampColor(TVec3& c, long double intensity, long double range,
                        long double minimum);
