// The repository panel: every cloud in a grid, and the commands across
// clouds.
#pragma once

#include <QWidget>

class QMenu;
class TStringGrid;

class TfRepository : public QWidget {
  Q_OBJECT
 public:
  explicit TfRepository(QWidget* parent = nullptr);
  TStringGrid* StringGrid1;
  QMenu* PopupMenu1;  // move
  QMenu* PopupMenu2;  // delete
  QMenu* PopupMenu3;  // save
  QMenu* PopupMenu4;  // copy
};

extern TfRepository* fRepository;
