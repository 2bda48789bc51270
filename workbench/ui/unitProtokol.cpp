/*
 * Builds the protocol tool window: a toolbar above a monospace, read-only-looking text box that
 * holds the report. Only ToolButton2 is connected, and it empties the box; ShowText swaps in a
 * whole new report.
 */
#include "unitProtokol.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "UiSupport.h"

TfProtokol* fProtokol = nullptr;

namespace {

// The button is parented to the bar and added to it, so the bar owns it.
QToolButton* NewToolButton(QToolBar* bar, const char* name, const QIcon& icon) {
  auto* b = new QToolButton(bar);
  b->setObjectName(QString::fromLatin1(name));
  b->setIcon(icon);
  b->setAutoRaise(true);
  bar->addWidget(b);
  return b;
}

}  // namespace

TfProtokol::TfProtokol(QWidget* parent) : QWidget(parent) {
  MakeToolWindow(this, "fProtokol", QStringLiteral("  Protocol"));
  auto* layout = new QVBoxLayout(this);
  // Zero margins and spacing let the toolbar and text box fill the window edge to edge.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolButton1 = NewToolButton(ToolBar1, "ToolButton1", style()->standardIcon(QStyle::SP_FileIcon));
  ToolButton2 =
      NewToolButton(ToolBar1, "ToolButton2", style()->standardIcon(QStyle::SP_DialogResetButton));
  connect(ToolButton2, &QToolButton::clicked, this, GuardedSlot([this] { ToolButton2Click(); }));
  layout->addWidget(ToolBar1);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont font(QStringLiteral("Courier New"));
  font.setPointSize(10);
  font.setStyleHint(QFont::Monospace);
  Memo1->setFont(font);
  // Stretch factor 1 gives the text box all height left over by the toolbar.
  layout->addWidget(Memo1, 1);
  resize(800, 464);
}

void TfProtokol::ToolButton2Click() { Memo1->clear(); }

// setPlainText replaces the contents rather than appending, so any earlier report is lost.
void TfProtokol::ShowText(const std::string& text) { Memo1->setPlainText(FromText(text)); }
