#pragma once
#include <QWidget>

// A lowered box bevel: a shadow on its top and left edges, a highlight on its bottom and right
// ones. Three pixels high, it reads as an etched horizontal rule.
class TBevel : public QWidget
{
  Q_OBJECT
public:
  explicit TBevel(QWidget* parent);

protected:
  void paintEvent(QPaintEvent* event) override;
};
