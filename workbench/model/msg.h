// The message log: the newest messages, newest first, for the messages
// window's grid, and the newest one for the main window's status line.
//
// The rows are a ring buffer, so a message costs the same however many rows
// are kept: the triangulation logs one line per point. The windows learn of
// changes through the two callbacks; the log itself knows no window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Typesy.h"

class TMsg {
 public:
  static constexpr std::size_t StatusWidth = 55;  // longer messages are cut to 51 + " ..."

  explicit TMsg(int32_t rows = 100);  // at least one row is kept
  TMsg(const TMsg&) = delete;
  TMsg& operator=(const TMsg&) = delete;

  // The message goes to the top row, the one in the last row falls off.
  void Add(const std::string& message);
  // A block: ";", the lines from last to first, then "--- title ---", so it
  // reads top-down; the status line then points to the messages window.
  void AddBlock(const TMultitext& lines);

  int32_t Rows() const { return static_cast<int32_t>(cells_.size()); }
  // Row 0 is the newest message; rows never written, or outside the grid,
  // are empty.
  const std::string& Cell(int32_t row) const;
  const std::string& StatusText() const { return status_; }
  // What the status line shows of a message.
  static std::string StatusLine(const std::string& message);

  // While the refresh is held (nestable), every message is kept as ever but
  // the windows hear of the changes only at Refresh and when the last hold
  // ends: a long command logs one line per step without a window update per
  // line.
  void HoldRefresh();
  void ReleaseRefresh();
  // Tells the windows what changed since they last heard; nothing when
  // nothing did.
  void Refresh();

  std::function<void()> OnGridChanged;
  std::function<void(const std::string&)> OnStatusChanged;

 private:
  void SetStatus(std::string text);
  void GridChanged();

  std::vector<std::string> cells_;
  std::size_t top_ = 0;  // index in cells_ of row 0
  std::string status_;
  int holds_ = 0;
  bool gridPending_ = false;
  bool statusPending_ = false;
};

// Holds a log's window refresh for a scope.
class TMsgRefreshHold {
 public:
  explicit TMsgRefreshHold(TMsg& log) : log_(log) { log_.HoldRefresh(); }
  ~TMsgRefreshHold() { log_.ReleaseRefresh(); }
  TMsgRefreshHold(const TMsgRefreshHold&) = delete;
  TMsgRefreshHold& operator=(const TMsgRefreshHold&) = delete;

 private:
  TMsg& log_;
};

extern TMsg* msglog;
