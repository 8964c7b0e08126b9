/*
 * Asks before an existing file is replaced, then writes the picture and turns a failure into a
 * sentence to show. Both ConfirmAndSave forms return an empty string for a refusal as well as for
 * success; only the second tells the two apart, through Written.
 */
#include "app/SaveConfirm.h"

#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <cerrno>
#include <exception>
#include <new>

#include "export/SaveBitmapAs.h"
#include "export/WriteError.h"
#include "platform/paths/Paths.h"

bool ConfirmReplace(QWidget* Parent, const std::string& FileName)
{
  QMessageBox box(QMessageBox::Question, QStringLiteral("Confirmation"),
                  QStringLiteral("Le fichier existe déjà, voulez-vous le remplacer ?"),
                  QMessageBox::Ok | QMessageBox::Cancel, Parent);
  if (!FileName.empty())
    box.setInformativeText(QFile::decodeName(QByteArray::fromStdString(FileName)));
  box.setObjectName(QStringLiteral("ConfirmReplace"));
  box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
  box.button(QMessageBox::Cancel)->setText(QStringLiteral("Annuler"));
  // Enter replaces the file; Escape or closing the box counts as Cancel, thus as a refusal.
  box.setDefaultButton(QMessageBox::Ok);
  return box.exec() == QMessageBox::Ok;
}

std::string ConfirmAndSave(const std::string& FileName, const QImage& Bitmap, QWidget* Parent)
{
  try {
    if (FileExists(FileName) && !ConfirmReplace(Parent))
      return {};
    std::string failure;
    SaveBitmapAs(FileName, Bitmap, &failure);
    return failure;
  } catch (const TWriteError& error) {
    return error.what();
  } catch (const std::bad_alloc&) {
    // bad_alloc is itself a std::exception, so it is caught first, to be told with the system's
    // ENOMEM text instead of its own what().
    return TWriteError(FileName, SystemErrorText(ENOMEM)).what();
  } catch (const std::exception& error) {
    return TWriteError(FileName, error.what()).what();
  }
}

std::string ConfirmAndSave(const std::string& FileName, const QImage& Bitmap, const TWriteOptions& Options,
                           QWidget* Parent, bool& Written)
{
  // Set before the first return, so a refusal, a failed question and an unknown picture kind all
  // report false.
  Written = false;
  try {
    if (FileExists(FileName) && !ConfirmReplace(Parent, FileName))
      return {};
  } catch (const std::exception& error) {
    return TWriteError(FileName, error.what()).what();
  }
  // A name that names no picture kind writes nothing and says nothing, as SaveBitmapAs does.
  if (PictureKindOf(FileName) == TPictureKind::None)
    return {};
  std::string failure;
  Written = WritePictureFile(FileName, Bitmap, Options, failure);
  return failure;
}
