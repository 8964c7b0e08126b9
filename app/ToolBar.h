#pragma once
#include <QFrame>
#include <QToolBar>

// The window's tool bar: flat buttons, caption under picture, a line along its bottom edge only.
class TToolBar : public QToolBar
{
  Q_OBJECT
public:
  explicit TToolBar(QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;
};

// A separator between tool buttons, 8 pixels wide.
class TToolSeparator : public QFrame
{
  Q_OBJECT
public:
  explicit TToolSeparator(QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;
};
