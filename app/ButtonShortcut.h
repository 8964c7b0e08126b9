#pragma once
#include <QKeySequence>

class QToolButton;

// Gives a tool button a key of the window: the key clicks the button, which does nothing while the
// button is disabled, and the button's tooltip names the key ("Ouvrir (Ctrl+O)").
void GiveButtonShortcut(QToolButton* Button, const QKeySequence& Keys);
