// The messages window: the message log's rows, newest first.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>

class QTableView;

// The grid's rows, read straight from the log's ring buffer, so a message
// costs the grid no copying.
class TMsgGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  void LogChanged();
};

class TfMsg : public QWidget {
  Q_OBJECT
 public:
  // Creates the message log on this window's grid and the main window's
  // status line (the main window must exist).
  explicit TfMsg(QWidget* parent = nullptr);
  ~TfMsg() override;

  QTableView* StringGrid1;

 protected:
  void resizeEvent(QResizeEvent* event) override;  // column := width - 20

 private:
  TMsgGridModel* gridModel_;
};

extern TfMsg* fMsg;
