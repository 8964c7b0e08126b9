#pragma once
// The save command's questions before a file is written: the boxes that ask, and the writes
// that follow the answer.

#include <QImage>
#include <string>

#include "export/PictureFile.h"

class QWidget;

// Asks "Le fichier existe déjà, voulez-vous le remplacer ?" in a modal box captioned
// "Confirmation" with the buttons "OK" and "Annuler"; true only for OK. With FileName, the box
// names the file beneath the question.
bool ConfirmReplace(QWidget* Parent, const std::string& FileName = {});

// The end of the save command: asks before replacing an existing file, then writes Bitmap
// with SaveBitmapAs. Returns the sentence to show when the write failed, empty otherwise
// (written, declined, or a name that names no picture kind).
std::string ConfirmAndSave(const std::string& FileName, const QImage& Bitmap, QWidget* Parent);

// The same with the window's choices: the question names the file, the file is written by
// WritePictureFile with Options, and Written says whether it was.
std::string ConfirmAndSave(const std::string& FileName, const QImage& Bitmap, const TWriteOptions& Options,
                           QWidget* Parent, bool& Written);
