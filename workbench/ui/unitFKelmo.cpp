#include "unitFKelmo.h"

#include "UiSupport.h"

TfKelmo* fKelmo = nullptr;

TfKelmo::TfKelmo(QWidget* parent) : QWidget(parent) {
  MakeToolWindow(this, "fKelmo", QStringLiteral("Kelmo"));
  resize(730, 525);
}
