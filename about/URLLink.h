#pragma once
#include <QFont>
#include <QLabel>
#include <QString>
#include <functional>

// A label that behaves as a hyperlink: it shows its text in FocusFont while the pointer is over
// it, and a click opens Link through the desktop, unless a click handler of its own was assigned.
class TURLLink : public QLabel
{
  Q_OBJECT
public:
  using TNotifyEvent = std::function<void(QObject* Sender)>;

  explicit TURLLink(QWidget* owner);
  ~TURLLink() override;

  // The font shown while the pointer is over the label; writing it copies the given font.
  const QFont& FocusFont() const { return FFocusFont; }
  void SetFocusFont(const QFont& font);

  // The address a click opens; empty by default.
  QString Link;
  // Called after the pointer has entered and the focus font is shown.
  TNotifyEvent OnMouseEnter;
  // Called after the pointer has left and the normal font is back.
  TNotifyEvent OnMouseLeave;
  // The label's click handler: LinkClick from construction; a handler assigned afterwards takes
  // its place, and then a click runs only that handler.
  TNotifyEvent OnClick;

  // Opens Link when it is not empty, then runs the click handler the label had before.
  void LinkClick(QObject* Sender);
  // Runs the click handler, as a click of the mouse does.
  void Click();
  // Sets the text and sizes the label to it.
  void SetCaption(const QString& text);

  // What the pointer's arrival and departure do (the platform's enter and leave notifications).
  void MouseEnter();
  void MouseLeave();

protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  QFont FFocusFont;
  QFont FSavedFont;
  TNotifyEvent FSavedOnClick;
  bool FPressed = false;
};
