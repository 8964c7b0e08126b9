#pragma once
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class TBevel;
class TURLLink;

// The About window "A Propos": a banner, a file's icon, nine lines of version strings, the file's
// shortened path, its date and size, a web link and "Ok". The About component writes its lines
// and shows it modally; "Ok", Escape or the close box closes it, which hides it and keeps its
// texts.
class TAbout : public QDialog
{
  Q_OBJECT
public:
  explicit TAbout(QWidget* parent = nullptr);
  ~TAbout() override;

  // The controls, from bottom to top.
  QLabel* Image2;
  QLabel* Image1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label1;
  QLabel* Label4;
  TBevel* Bevel1;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label8;
  QLabel* Label9;
  TURLLink* URLLink1;
  QLabel* Label7;
  QLabel* Label10;
  QPushButton* Button1;

  // The path whose shortened form, date and size the window shows.
  void SetFilePath(const QString& path);
  const QString& FilePath() const { return FFilePath; }

  // Closes the window, which ends its modal showing.
  void Button1Click();
  // Opens "http://" + the link's text + "/" through the desktop.
  void URLLink1Click(QObject* Sender);

protected:
  void showEvent(QShowEvent* event) override;

private:
  void CreateDesign();

  QString FFilePath;
};
