#include "unitProtokol.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "UiSupport.h"

TfProtokol* fProtokol = nullptr;

TfProtokol::TfProtokol(QWidget* parent) : QWidget(parent) {
  MakeToolWindow(this, "fProtokol", QStringLiteral("  Protocol"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont font(QStringLiteral("Courier New"));
  font.setPointSize(10);
  font.setStyleHint(QFont::Monospace);
  Memo1->setFont(font);
  layout->addWidget(Memo1);
  resize(800, 464);
}
