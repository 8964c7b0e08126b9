#pragma once
#include <QObject>
#include <QString>

class TAbout;

// The program's one About window, created by the About component and destroyed with it.
extern TAbout* AboutWindow;

// The About component: shows the About window filled from an executable's icon and version
// information. It belongs to its owner; the window it creates belongs to it.
class TAPropos : public QObject
{
  Q_OBJECT
public:
  explicit TAPropos(QObject* owner);
  ~TAPropos() override;

  // The file to describe; writing it also hands the path to the About window.
  QString Filename() const { return FFilename; }
  void SetFilename(const QString& value);

  // Fills the About window from Filename and shows it modally; returns when it has been closed,
  // or at once when the owner is not a form, the file does not exist, or its version information
  // is unusable. Reports nothing.
  void OpenDlg();

private:
  TAbout* Window() const;

  QObject* FOwnerComponent;
  QString FFilename;
  TAbout* FWindow;
};
