/*
 * A tool window of fitting figures and the command that runs the fitting program on them. Each
 * figure's picture is drawn with QPainter. The compute command checks that the program file exists
 * beside the executable, then lets ChooseFit read the item and radius. If that is ready, RunFit
 * runs under a FitInProgress guard and busy scopes, and the report is shown in the protocol
 * window. CancelFit only sets flags, which RunFit polls through its Cancelled callback.
 * FitInProgress sets and clears fitting_, the Esc handler and both buttons' enabled state.
 */
#include "unitFKelmo.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <string>

#include "FitCommand.h"
#include "LangPack.h"
#include "LangTexts.h"
#include "NumText.h"
#include "Platform.h"
#include "UiSupport.h"
#include "UnitRepository.h"
#include "unitKelmo.h"
#include "unitProtokol.h"

TfKelmo* fKelmo = nullptr;

namespace {

// Item captions; item i stands for the fitting program's figure number i.
const char* const FigureCaptions[KelmoFigureCount] = {
    "Plane", "Sphere", "Sphere with Radius", "Line 3d", "Circle 3d",
    "Cilinder", "Cone", "Torus", "Eliptic Cylinder"};

// Also the list's icon size; each item's size hint adds 6 pixels of width and 26 of height for the
// caption.
constexpr int PictureWidth = 200;
constexpr int PictureHeight = 120;

// A few measured points scattered about a figure, so every picture shows
// what the fitting does: a figure through a cloud.
void DrawPoints(QPainter& p, const QList<QPointF>& points) {
  // save/restore keeps the no-pen red brush from leaking into the figure's own drawing.
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 30, 30));
  for (const QPointF& q : points) p.drawEllipse(q, 2.2, 2.2);
  p.restore();
}

// The hidden half of an ellipse dashed, the visible half solid.
void DrawRing(QPainter& p, const QRectF& r, bool backDashed) {
  // Qt arc angles are in sixteenths of a degree: 0 to 180 degrees is the upper half, drawn dashed
  // as the far side; 180 to 360 is the lower half, drawn solid.
  const QPen solid = p.pen();
  if (backDashed) {
    QPen dashed = solid;
    dashed.setStyle(Qt::DashLine);
    p.setPen(dashed);
    p.drawArc(r, 0, 180 * 16);
    p.setPen(solid);
    p.drawArc(r, 180 * 16, 180 * 16);
  } else {
    p.drawEllipse(r);
  }
}

void DrawPlane(QPainter& p) {
  // A quadrilateral in perspective; for t = 1/4, 2/4, 3/4 the lines join matching points of
  // opposite edges, a 4 x 4 grid. For t = 0.5 one line runs from (80, 95) to (125, 30).
  const QPointF a(30, 90), b(130, 100), c(175, 35), d(75, 25);
  p.setBrush(QColor(190, 210, 240));
  p.drawPolygon(QPolygonF({a, b, c, d}));
  QPen thin = p.pen();
  thin.setWidthF(0.6);
  // save before the thin pen, so restore brings back the 1.6-wide pen and the fill brush.
  p.save();
  p.setPen(thin);
  for (int i = 1; i < 4; ++i) {
    const double t = i / 4.0;
    p.drawLine(a + (b - a) * t, d + (c - d) * t);
    p.drawLine(a + (d - a) * t, b + (c - b) * t);
  }
  p.restore();
  DrawPoints(p, {{60, 70}, {95, 58}, {120, 80}, {140, 50}, {100, 40}, {75, 88}});
}

void DrawSphere(QPainter& p, bool withRadius) {
  const QPointF c(100, 60);
  const double r = 48;
  // Centre shifted 15 up and left for the highlight; radius 1.4r = 67.2 covers the whole disk.
  QRadialGradient shade(c - QPointF(15, 15), r * 1.4);
  shade.setColorAt(0, QColor(235, 242, 255));
  shade.setColorAt(1, QColor(150, 180, 225));
  p.setBrush(shade);
  p.drawEllipse(c, r, r);
  p.setBrush(Qt::NoBrush);
  // An equator 0.6r tall and a meridian 0.7r wide, each with its upper half dashed.
  DrawRing(p, QRectF(c.x() - r, c.y() - r * 0.3, 2 * r, r * 0.6), true);
  DrawRing(p, QRectF(c.x() - r * 0.35, c.y() - r, r * 0.7, 2 * r), true);
  if (withRadius) {
    // 0.71 is about cos 45 degrees, so the radius ends on the rim up and to the right, near
    // (134.1, 25.9).
    const QPointF end(c.x() + r * 0.71, c.y() - r * 0.71);
    p.drawLine(c, end);
    p.drawEllipse(c, 1.5, 1.5);
    QFont f = p.font();
    f.setPixelSize(16);
    f.setItalic(true);
    p.setFont(f);
    p.drawText(QPointF(c.x() + 2, c.y() - 20), QStringLiteral("R"));
  }
  DrawPoints(p, {{70, 30}, {140, 45}, {128, 95}, {62, 88}, {100, 14}, {150, 68}});
}

void DrawLine3d(QPainter& p) {
  p.drawLine(QPointF(20, 100), QPointF(180, 20));
  DrawPoints(p, {{35, 88}, {52, 86}, {70, 72}, {88, 70}, {104, 56}, {122, 54}, {140, 38}, {160, 36}});
}

void DrawCircle3d(QPainter& p) {
  p.save();
  // Moves the origin to the centre and tilts by 15 degrees; restore undoes this before the points,
  // which use picture coordinates.
  p.translate(100, 60);
  p.rotate(-15);
  p.drawEllipse(QPointF(0, 0), 70, 28);
  p.drawEllipse(QPointF(0, 0), 1.5, 1.5);
  p.restore();
  DrawPoints(p, {{36, 80}, {60, 88}, {112, 85}, {160, 56}, {168, 40}, {120, 34}, {44, 58}});
}

void DrawCylinder(QPainter& p, double rx, double ry) {
  const double top = 22, bottom = 98, cx = 100;
  p.setBrush(QColor(190, 210, 240));
  QPainterPath body;
  // The outline runs down the left side, along the front of the bottom rim, up the right side and
  // back along the front of the top rim. The lid is then drawn whole over it in a lighter colour.
  body.moveTo(cx - rx, top);
  body.lineTo(cx - rx, bottom);
  body.arcTo(QRectF(cx - rx, bottom - ry, 2 * rx, 2 * ry), 180, 180);
  body.lineTo(cx + rx, top);
  body.arcTo(QRectF(cx - rx, top - ry, 2 * rx, 2 * ry), 0, -180);
  p.drawPath(body);
  p.setBrush(QColor(220, 232, 250));
  p.drawEllipse(QRectF(cx - rx, top - ry, 2 * rx, 2 * ry));
  p.setBrush(Qt::NoBrush);
  DrawRing(p, QRectF(cx - rx, bottom - ry, 2 * rx, 2 * ry), true);
  DrawPoints(p, {{cx - rx + 6, 50}, {cx - 10, 70}, {cx + 15, 45}, {cx + rx - 5, 80},
                 {cx + 5, 100}, {cx - rx / 2, 95}});
}

void DrawCone(QPainter& p) {
  const QPointF apex(100, 12);
  const double cx = 100, base = 96, rx = 55, ry = 14;
  p.setBrush(QColor(190, 210, 240));
  QPainterPath body;
  body.moveTo(apex);
  body.lineTo(cx - rx, base);
  body.arcTo(QRectF(cx - rx, base - ry, 2 * rx, 2 * ry), 180, 180);
  body.closeSubpath();
  p.drawPath(body);
  p.setBrush(Qt::NoBrush);
  DrawRing(p, QRectF(cx - rx, base - ry, 2 * rx, 2 * ry), true);
  DrawPoints(p, {{85, 45}, {110, 50}, {70, 80}, {128, 76}, {100, 105}, {60, 100}});
}

void DrawTorus(QPainter& p) {
  const QPointF c(100, 60);
  QPainterPath ring;
  ring.addEllipse(c, 80, 38);
  ring.addEllipse(c, 34, 12);
  // Odd-even filling leaves the inner ellipse unfilled as the hole.
  ring.setFillRule(Qt::OddEvenFill);
  p.setBrush(QColor(190, 210, 240));
  p.drawPath(ring);
  p.setBrush(Qt::NoBrush);
  // The tube's far rim, seen through the hole.
  p.drawArc(QRectF(c.x() - 44, c.y() - 22, 88, 36), 200 * 16, 140 * 16);
  // A dashed-back ring between the outer and inner edges, along the tube.
  DrawRing(p, QRectF(c.x() - 58, c.y() - 25, 116, 50), true);
  DrawPoints(p, {{40, 50}, {70, 28}, {135, 30}, {165, 62}, {120, 92}, {62, 88}});
}

}  // namespace

QPixmap TfKelmo::FigurePicture(int figure) {
  QPixmap picture(PictureWidth, PictureHeight);
  picture.fill(QColor(245, 245, 245));
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(QColor(20, 40, 110));
  pen.setWidthF(1.6);
  p.setPen(pen);
  // The case number equals the list item and caption index; any other number leaves only the
  // background and frame.
  switch (figure) {
    case 0: DrawPlane(p); break;
    case 1: DrawSphere(p, false); break;
    case 2: DrawSphere(p, true); break;
    case 3: DrawLine3d(p); break;
    case 4: DrawCircle3d(p); break;
    case 5: DrawCylinder(p, 38, 12); break;
    case 6: DrawCone(p); break;
    case 7: DrawTorus(p); break;
    // The same drawing, wider and flatter, for the elliptic cylinder.
    case 8: DrawCylinder(p, 60, 10); break;
    default: break;
  }
  p.setPen(QColor(160, 160, 160));
  p.setBrush(Qt::NoBrush);
  // width - 1 and height - 1 keep the one-pixel frame inside the pixmap.
  p.drawRect(0, 0, PictureWidth - 1, PictureHeight - 1);
  return picture;
}

TfKelmo::TfKelmo(QWidget* parent) : QWidget(parent) {
  MakeToolWindow(this, "fKelmo", QStringLiteral("Kelmo"));

  // Built in figure order, so picture i belongs to item i.
  for (int i = 0; i < KelmoFigureCount; ++i) ImageList1.append(FigurePicture(i));

  ListView1 = new QListWidget(this);
  ListView1->setObjectName(QStringLiteral("ListView1"));
  ListView1->setViewMode(QListView::IconMode);
  ListView1->setIconSize(QSize(PictureWidth, PictureHeight));
  // Static items reflow with the width (Adjust, wrapping) and cannot be dragged.
  ListView1->setMovement(QListView::Static);
  ListView1->setResizeMode(QListView::Adjust);
  ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView1->setWrapping(true);
  ListView1->setSpacing(4);
  ListView1->setStyleSheet(QStringLiteral("QListWidget { background: #c0c0c0; }"));
  for (int i = 0; i < KelmoFigureCount; ++i) {
    auto* item = new QListWidgetItem(QIcon(ImageList1[i]), QString::fromLatin1(FigureCaptions[i]),
                                     ListView1);
    item->setSizeHint(QSize(PictureWidth + 6, PictureHeight + 26));
  }

  LabeledEdit1Label = NewLabel(this, "LabeledEdit1Label", QStringLiteral("Sphere radius"));
  LabeledEdit1 = new QLineEdit(this);
  LabeledEdit1->setObjectName(QStringLiteral("LabeledEdit1"));
  LabeledEdit1Label->setBuddy(LabeledEdit1);
  SpeedButton6 = NewSpeedButton(this, "SpeedButton6", QString::fromUtf8("Vypočítat"));
  SpeedButton6->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  SpeedButton6->setMinimumWidth(120);
  connect(SpeedButton6, &QToolButton::clicked, this, GuardedSlot([this] { SpeedButton6Click(); }));
  CancelButton = NewSpeedButton(this, "CancelButton", QStringLiteral("Cancel"));
  CancelButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  CancelButton->setMinimumWidth(90);
  // Enabled only while FitInProgress exists.
  CancelButton->setEnabled(false);
  connect(CancelButton, &QToolButton::clicked, this, GuardedSlot([this] { CancelFit(); }));
  // Made here but active only during a fit.
  EscapeKey = new TEscapeKey(this, [this] { CancelFit(); });

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(LabeledEdit1Label);
  bottom->addWidget(LabeledEdit1);
  bottom->addStretch(1);
  bottom->addWidget(SpeedButton6);
  bottom->addWidget(CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ListView1, 1);
  layout->addLayout(bottom);
  resize(730, 525);
}

int TfKelmo::ItemIndex() const {
  const QList<QListWidgetItem*> chosen = ListView1->selectedItems();
  // Single selection, so the first selected item is the only one.
  return chosen.isEmpty() ? -1 : ListView1->row(chosen.first());
}

// While a fit is in progress: compute waits, cancel and Esc stop the fit.
class TfKelmo::FitInProgress {
 public:
  // cancelled_ and quiet_ are reset so that a cancel from an earlier fit cannot stop this one. The
  // destructor restores everything on every way out, exceptions included.
  explicit FitInProgress(TfKelmo& window) : window_(window) {
    window_.fitting_ = true;
    window_.EscapeKey->SetActive(true);
    window_.cancelled_ = window_.quiet_ = false;
    window_.SpeedButton6->setEnabled(false);
    window_.CancelButton->setEnabled(true);
  }
  ~FitInProgress() {
    window_.fitting_ = false;
    window_.EscapeKey->SetActive(false);
    window_.SpeedButton6->setEnabled(true);
    window_.CancelButton->setEnabled(false);
  }

 private:
  TfKelmo& window_;
};

void TfKelmo::SpeedButton6Click() {
  // The windows keep answering during a fit, so this can be reached again; fitting_ stops a second
  // fit from starting.
  if (fitting_) return;
  const std::string folder = ExeFolder();
  if (!FileIsRegular(folder + KelmoExeName)) {
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(),
                    QStringLiteral("Kelmo.exe missing!"), QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return;
  }
  TKelmo kelmo(repository, folder);
  std::string constants;
  const int item = ItemIndex();
  // The radius is read with '.' (the job is written with it too); ',' is
  // back before other commands can run during the fit.
  const TFitChoice choice = [&] {
    DotSeparatorScope dot;
    return ChooseFit(item, ToText(LabeledEdit1->text()), constants);
  }();
  switch (choice) {
    case TFitChoice::BadRadius:
      // No fit starts; the field shows "Error" instead of the radius.
      LabeledEdit1->setText(QStringLiteral("Error"));
      return;
    case TFitChoice::NoFigure:
      return;
    case TFitChoice::Ready:
      break;
  }
  // Declared before the busy scope, so the busy scope ends first and the buttons are enabled after
  // it.
  FitInProgress during(*this);
  // "Kelmo ..." while the fit runs; the windows keep answering, and the
  // status line says how to stop it.
  const std::string stop = " " + LangText(TextFitCancelHint);
  BusyScope busy(LangText(TextKelmo) + " ..." + stop, Qt::BusyCursor);
  fProtokol->ShowText({});  // an earlier report never stands for this fit
  std::string report;
  RunFit(kelmo, item, constants, report,
         {.ShowWait = [&stop](const std::function<void()>& wait) {
            BusyScope waiting(LangText(TextFitWaiting) + stop, Qt::BusyCursor);
            wait();
          },
          .Cancelled = [this] { return cancelled_; }});
  // A quiet cancel leaves the protocol window as it was, empty since the clear above.
  if (quiet_) return;
  fProtokol->ShowText(report);
  ShowWindow(fProtokol);
}

void TfKelmo::CancelFit(bool quietly) {
  // Outside a fit this does nothing. quiet_ only ever turns on during a fit, so a later plain
  // cancel keeps an earlier quiet one.
  if (!fitting_) return;
  cancelled_ = true;
  quiet_ = quiet_ || quietly;
}
