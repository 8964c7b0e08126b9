/*
 * Builds actions that their window owns and deletes.
 */
#include "app/WindowCommand.h"

#include <QAction>
#include <QWidget>

QAction* MakeWindowCommand(QWidget* Window, const QString& Text, const QString& Name, std::function<void()> Run,
                           const QKeySequence& Key)
{
  auto* action = new QAction(Text, Window);
  action->setObjectName(Name);
  QObject::connect(action, &QAction::triggered, Window, std::move(Run));
  if (!Key.isEmpty()) {
    action->setShortcut(Key);
    action->setShortcutContext(Qt::WindowShortcut);
    // Parentage alone does not activate a shortcut: Qt matches it only through a widget the action
    // was added to.
    Window->addAction(action);
  }
  return action;
}
