/*
 * Keeps the list of point clouds beside a parallel list of numbers that identify them, and
 * forwards the windows' commands to the active cloud. Each new cloud takes the next value of
 * nextId_, and nothing here hands a value out twice, so an id given to CloudById names the same
 * cloud or none. ActiveSlot and ActiveSingles cache the active cloud and its single points;
 * SetActive refreshes both after every change of the list. The forwarders use ActiveSlot without
 * checks, which rests on the list never being empty.
 */
#include "UnitRepository.h"

#include <memory>

// Starts null; this file never assigns it.
TRepository* repository = nullptr;

// The first cloud is named "0" and made active, so the list holds a cloud from construction on.
TRepository::TRepository() {
  clouds_.push_back(std::make_unique<TPHolder>("0"));
  ids_.push_back(nextId_++);
  SetActive(0);
}

int32_t TRepository::Count() const { return static_cast<int32_t>(clouds_.size()); }

bool TRepository::IsValidIndex(int32_t i) const { return i >= 0 && i < Count(); }

int32_t TRepository::ActiveIndex() const { return activeIndex_; }

// An index outside the list changes nothing and returns false; otherwise the index and both cached
// pointers are updated together.
bool TRepository::SetActive(int32_t i) {
  if (!IsValidIndex(i)) return false;
  activeIndex_ = i;
  ActiveSlot = clouds_[static_cast<std::size_t>(i)].get();
  ActiveSingles = ActiveSlot->Singles.get();
  return true;
}

bool TRepository::AddCloud() {
  try {
    // The name is the list's length before the push, so names can repeat after deletions: with
    // clouds "0", "1", "2", deleting "1" and then adding gives a second "2". Any exception returns
    // false with both lists at their old sizes.
    auto cloud = std::make_unique<TPHolder>(std::to_string(clouds_.size()));
    ids_.reserve(ids_.size() + 1);  // so the two lists grow together or not at all
    clouds_.push_back(std::move(cloud));
    ids_.push_back(nextId_++);
  } catch (...) {
    return false;
  }
  // The new cloud is not made active: the active index stays and the cached pointers are
  // refreshed.
  SetActive(activeIndex_);
  return true;
}

void TRepository::DeleteCloud(int32_t i) {
  // Every window reads the active cloud: the list never becomes empty.
  if (!IsValidIndex(i) || Count() == 1) return;
  clouds_.erase(clouds_.begin() + i);
  ids_.erase(ids_.begin() + i);
  // With four clouds and cloud 2 active, deleting cloud 0 keeps the same cloud active at index 1;
  // with cloud 3 active, deleting it makes cloud 2 active; deleting an active cloud in the middle
  // makes the next one active at the same index.
  int32_t active = activeIndex_;
  if (i < active) --active;  // the active cloud moved down with the list
  if (active >= Count()) active = Count() - 1;
  SetActive(active);
}

// There is no bounds check here or in Cloud and CloudId: i must be a valid index.
std::string TRepository::CloudName(int32_t i) const {
  return clouds_[static_cast<std::size_t>(i)]->GetName();
}

TPHolder* TRepository::Cloud(int32_t i) const { return clouds_[static_cast<std::size_t>(i)].get(); }

uint64_t TRepository::CloudId(int32_t i) const { return ids_[static_cast<std::size_t>(i)]; }

// Linear search over the ids; null once the cloud has been deleted, which lets a command holding
// the id across window messages notice that.
TPHolder* TRepository::CloudById(uint64_t id) const {
  for (std::size_t k = 0; k < ids_.size(); ++k)
    if (ids_[k] == id) return clouds_[k].get();
  return nullptr;
}

namespace {
// An empty carrier returns false and leaves target untouched; otherwise its copies are appended to
// target.
bool CopyTo(TPHolder& target, const TPointsClass& part) {
  if (part.Points.empty()) return false;
  target.AppendPoints(part);
  return true;
}
}  // namespace

bool TRepository::CopySelectedTo(int32_t k) {
  // Onto itself the copies would match too, and a move's delete would take
  // the originals and the copies.
  if (!IsValidIndex(k) || k == activeIndex_) return false;
  // The active cloud's selected points are copied into a carrier, which is then appended to cloud
  // k.
  return CopyTo(*clouds_[static_cast<std::size_t>(k)], *ActiveSlot->ExtractSelected());
}

// Same as CopySelectedTo, for the active cloud's hidden points.
bool TRepository::CopyHiddenTo(int32_t k) {
  if (!IsValidIndex(k) || k == activeIndex_) return false;
  return CopyTo(*clouds_[static_cast<std::size_t>(k)], *ActiveSlot->ExtractHidden());
}

// ---- forwarders

bool TRepository::LoadTxt(const std::string& fileName) { return ActiveSlot->LoadTxt(fileName); }

bool TRepository::LoadXyzi(const std::string& fileName) {
  // A failed load leaves the cloud as it was, colours included.
  const bool ok = ActiveSlot->LoadXyzi(fileName);
  if (ok) ActiveSlot->ColorByIntensity();
  return ok;
}

bool TRepository::LoadDat(const std::string& fileName) { return ActiveSlot->LoadDat(fileName); }
bool TRepository::SaveDat(const std::string& fileName) const {
  return ActiveSlot->SaveDat(fileName);
}
bool TRepository::ExportSelected(const std::string& fileName) const {
  return ActiveSlot->ExportSelected(fileName);
}
void TRepository::AppendScan(const pstore& store) { ActiveSlot->AppendScan(store); }
void TRepository::DeleteSelected() { ActiveSlot->DeleteSelected(); }
void TRepository::DeleteHidden() { ActiveSlot->DeleteHidden(); }
int32_t TRepository::PointCount() const { return ActiveSlot->PointCount(); }
void TRepository::GetDisplayCoords(int32_t i, TVec3& v) const { v = ActiveSlot->GetDisplayCoords(i); }
void TRepository::ClearSelection() { ActiveSlot->ClearSelection(); }
void TRepository::SelectAll() { ActiveSlot->SelectAll(); }
void TRepository::InvertSelection() { ActiveSlot->InvertSelection(); }
void TRepository::Hide(uint8_t mode) { ActiveSlot->Hide(mode); }
void TRepository::ShowAll() { ActiveSlot->ShowAll(); }
void TRepository::ToggleNearest(int32_t x, int32_t y) { ActiveSlot->ToggleNearest(x, y); }
void TRepository::SelectInRect(int32_t top, int32_t left, int32_t bottom, int32_t right, bool value,
                               bool invert) {
  ActiveSlot->SelectInRect(top, left, bottom, right, value, invert);
}
bool TRepository::NearestPoint(int32_t x, int32_t y, int32_t& i) {
  return ActiveSlot->NearestPoint(x, y, i);
}
bool TRepository::TargetNearest(int32_t x, int32_t y, int32_t& i) {
  return ActiveSlot->TargetNearest(x, y, i);
}
void TRepository::Draw() { ActiveSlot->Draw(); }
void TRepository::SetView() const { ActiveSlot->SetView(); }
void TRepository::ResetView() { ActiveSlot->ResetView(); }
void TRepository::FitView() { ActiveSlot->FitView(); }
bool TRepository::Zoom(int32_t direction, bool large) { return ActiveSlot->Zoom(direction, large); }
void TRepository::MoveEye(int32_t dx, int32_t dy, bool large) { ActiveSlot->MoveEye(dx, dy, large); }
void TRepository::MoveTarget(int32_t dx, int32_t dy, bool large) {
  ActiveSlot->MoveTarget(dx, dy, large);
}
// Only the active cloud receives the settings, taken here by value.
void TRepository::ApplySettings(TViewSettings settings) { ActiveSlot->ApplySettings(settings); }
void TRepository::SetColor(bool selected, bool visible, uint8_t index) {
  ActiveSlot->SetColor(selected, visible, index);
}
void TRepository::ResetColors() { ActiveSlot->ResetColors(); }
void TRepository::RandomColors() { ActiveSlot->RandomColors(); }
void TRepository::ColorByIndex() { ActiveSlot->ColorByIndex(); }
void TRepository::ColorByIntensity() { ActiveSlot->ColorByIntensity(); }
void TRepository::IntensityFromIndex() { ActiveSlot->IntensityFromIndex(); }
void TRepository::InfoLines(TMultitext& lines) const { ActiveSlot->InfoLines(lines); }
void TRepository::PointInfoLines(TMultitext& lines) const { ActiveSlot->PointInfoLines(lines); }
void TRepository::SelectedCountText(std::string& text) const {
  text = ActiveSlot->SelectedCountText();
}
void TRepository::AngleText(int32_t mode, std::string& text) const {
  text = ActiveSlot->AngleText(mode);
}
void TRepository::DistanceText(int32_t mode, std::string& text) const {
  text = ActiveSlot->DistanceText(mode);
}
