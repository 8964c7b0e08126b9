#pragma once
#include <QKeySequence>
#include <QString>
#include <functional>

class QAction;
class QWidget;

// A command of Window captioned Text, named Name for tests, that runs Run when triggered; with a
// Key, that key runs it wherever the focus is in the window, menu shown or not.
QAction* MakeWindowCommand(QWidget* Window, const QString& Text, const QString& Name, std::function<void()> Run,
                           const QKeySequence& Key = {});
