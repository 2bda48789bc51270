/*
 * Keeps the message log as a ring of rows whose row 0 steps backwards through the vector on every
 * Add. Add and AddBlock report through GridChanged and SetStatus. These call the window callbacks
 * at once, or during a hold only set pending flags, which Refresh or the last ReleaseRefresh turns
 * into one call each.
 */
#include "msg.h"

#include <utility>

#include "LangPack.h"
#include "LangTexts.h"

TMsg* msglog = nullptr;

namespace {

const std::string& EmptyCell() {
  static const std::string empty;
  return empty;
}

}  // namespace

TMsg::TMsg(int32_t rows) : cells_(static_cast<std::size_t>(rows > 0 ? rows : 1)) {}

const std::string& TMsg::Cell(int32_t row) const {
  if (row < 0 || row >= Rows()) return EmptyCell();
  // Example with 100 rows and top_ 98: row 3 reads slot (98 + 3) % 100 = 1.
  return cells_[(top_ + static_cast<std::size_t>(row)) % cells_.size()];
}

std::string TMsg::StatusLine(const std::string& message) {
  if (message.size() <= StatusWidth) return message;
  return message.substr(0, StatusWidth - 4) + " ...";
}

void TMsg::Add(const std::string& message) {
  // Moving the top one slot back drops the oldest row and frees its slot.
  top_ = (top_ + cells_.size() - 1) % cells_.size();
  cells_[top_] = message;
  GridChanged();
  SetStatus(StatusLine(message));
}

void TMsg::AddBlock(const TMultitext& lines) {
  Add(";");
  for (std::size_t i = lines.size(); i > 1; --i) Add(lines[i - 1]);
  Add("--- " + (lines.empty() ? std::string() : lines[0]) + " ---");
  SetStatus(LangText(TextSeeMessages));
}

void TMsg::HoldRefresh() { ++holds_; }

void TMsg::ReleaseRefresh() {
  if (holds_ > 0 && --holds_ == 0) Refresh();
}

void TMsg::Refresh() {
  // Flags first: a line a window logs while it is being told sets them anew.
  const bool grid = gridPending_, status = statusPending_;
  gridPending_ = statusPending_ = false;
  if (grid && OnGridChanged) OnGridChanged();
  if (status && OnStatusChanged) OnStatusChanged(status_);
}

void TMsg::GridChanged() {
  if (holds_ > 0)
    gridPending_ = true;
  else if (OnGridChanged)
    OnGridChanged();
}

void TMsg::SetStatus(std::string text) {
  status_ = std::move(text);
  if (holds_ > 0)
    statusPending_ = true;
  else if (OnStatusChanged)
    OnStatusChanged(status_);
}
