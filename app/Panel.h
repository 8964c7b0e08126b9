#pragma once
#include <QFrame>
#include <QString>

// A plain panel: an optional lowered bevel and a caption centred in it.
class TPanel : public QFrame
{
  Q_OBJECT
public:
  explicit TPanel(QWidget* parent = nullptr);
  QString Caption() const { return FCaption; }
  void SetCaption(const QString& caption);
  void SetLowered(bool lowered);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString FCaption;
};
