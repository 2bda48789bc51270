// Every open point cloud, one of them active. Commands reach the active cloud
// through the forwarders below, each named as the cloud operation it calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PointHolder.h"

struct TGridText;  // UnitRepositoryGrid.h

class TRepository {
 public:
  TRepository();  // one empty cloud "0", active
  TRepository(const TRepository&) = delete;
  TRepository& operator=(const TRepository&) = delete;

  int32_t Count() const;
  bool IsValidIndex(int32_t i) const;
  int32_t ActiveIndex() const;
  bool SetActive(int32_t i);
  bool AddCloud();
  // The active cloud stays active when it is not the one deleted; when it is,
  // the cloud now at its place (or the last) becomes active. The last
  // remaining cloud is never deleted.
  void DeleteCloud(int32_t i);
  std::string CloudName(int32_t i) const;
  bool CopySelectedTo(int32_t k);
  bool CopyHiddenTo(int32_t k);
  // Cloud i itself (valid i); for panels that list every cloud.
  TPHolder* Cloud(int32_t i) const;
  // The number cloud i got at its creation; no other cloud of this
  // repository gets it, not even one made after it is deleted. A command
  // that lets window messages run keeps its cloud by this number, since a
  // deleted cloud's address may come back for a new one.
  uint64_t CloudId(int32_t i) const;
  // The cloud with that number; nullptr once it has been deleted.
  TPHolder* CloudById(uint64_t id) const;
  // The repository panel's grid: a heading and one row per cloud (active,
  // name, points, selected, hidden), in the current language.
  void FillGrid(TGridText& grid) const;

  // ---- forwarders to the active cloud
  bool LoadTxt(const std::string& fileName);
  bool LoadXyzi(const std::string& fileName);  // then ColorByIntensity when it loaded
  bool LoadDat(const std::string& fileName);
  bool SaveDat(const std::string& fileName) const;
  bool ExportSelected(const std::string& fileName) const;
  void AppendScan(const pstore& store);
  void DeleteSelected();
  void DeleteHidden();
  int32_t PointCount() const;
  void GetDisplayCoords(int32_t i, TVec3& v) const;
  void ClearSelection();
  void SelectAll();
  void InvertSelection();
  void Hide(uint8_t mode);
  void ShowAll();
  void ToggleNearest(int32_t x, int32_t y);
  void SelectInRect(int32_t top, int32_t left, int32_t bottom, int32_t right, bool value,
                    bool invert);
  bool NearestPoint(int32_t x, int32_t y, int32_t& i);
  bool TargetNearest(int32_t x, int32_t y, int32_t& i);
  void Draw();
  void SetView() const;
  void ResetView();
  void FitView();
  bool Zoom(int32_t direction, bool large);
  void MoveEye(int32_t dx, int32_t dy, bool large);
  void MoveTarget(int32_t dx, int32_t dy, bool large);
  void ApplySettings(TViewSettings settings);
  void SetColor(bool selected, bool visible, uint8_t index);
  void ResetColors();
  void RandomColors();
  void ColorByIndex();
  void ColorByIntensity();
  void IntensityFromIndex();
  void InfoLines(TMultitext& lines) const;
  void PointInfoLines(TMultitext& lines) const;
  void SelectedCountText(std::string& text) const;
  void AngleText(int32_t mode, std::string& text) const;
  void DistanceText(int32_t mode, std::string& text) const;

  // The active cloud and its single points; renewed after every change of the
  // list or of the active index.
  TPHolder* ActiveSlot = nullptr;
  TSingleSelect* ActiveSingles = nullptr;

 private:
  // Each cloud behind its own pointer: a cloud never moves when the list
  // grows or shrinks.
  std::vector<std::unique_ptr<TPHolder>> clouds_;
  std::vector<uint64_t> ids_;  // beside clouds_
  uint64_t nextId_ = 0;
  int32_t activeIndex_ = 0;
};

extern TRepository* repository;
