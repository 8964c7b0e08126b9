#pragma once
#include <QObject>
#include <QString>

// The About component: shows the About window filled from an executable's icon and version
// information.
class TAPropos : public QObject
{
  Q_OBJECT
public:
  explicit TAPropos(QObject* owner);
  ~TAPropos() override;

  QString Filename() const { return FFilename; }
  void SetFilename(const QString& value);

  // Fills the About window from Filename and shows it modally.
  void OpenDlg();

private:
  QObject* FOwnerComponent;
  QString FFilename;
};
