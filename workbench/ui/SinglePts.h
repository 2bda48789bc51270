// The single-points window: the active cloud's single points in a grid.
#pragma once

#include <QWidget>

class TStringGrid;

class TSinglePoints : public QWidget {
  Q_OBJECT
 public:
  explicit TSinglePoints(QWidget* parent = nullptr);
  TStringGrid* StringGrid1;
};

extern TSinglePoints* SinglePoints;
