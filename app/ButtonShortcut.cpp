#include "app/ButtonShortcut.h"

#include <QShortcut>
#include <QToolButton>

void GiveButtonShortcut(QToolButton* Button, const QKeySequence& Keys)
{
  Button->setToolTip(QStringLiteral("%1 (%2)").arg(Button->text(), Keys.toString(QKeySequence::NativeText)));
  // A shortcut of the window, not the button's own: the buttons never take the focus, and
  // click() is what a press of the mouse ends in, disabled state included.
  auto* shortcut = new QShortcut(Keys, Button->window());
  shortcut->setContext(Qt::WindowShortcut);
  QObject::connect(shortcut, &QShortcut::activated, Button, &QToolButton::click);
}
