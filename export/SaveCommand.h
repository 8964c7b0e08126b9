#pragma once
#include <QImage>
#include <cstdint>
#include <string>

#include "export/PictureFile.h"

class QWidget;

// The name proposed for a saved frame: the video's name part without its extension, then
// "_00000" whose end is overwritten by SelCount in decimal (more than five digits eat into the
// underscore and then the name). Characters, not bytes, are overwritten.
std::string ProposedSaveName(const std::string& VideoFileName, int32_t SelCount);

// FileName, with the extension of the chosen filter appended when it names no picture kind
// (extension neither ".bmp", ".jpg" nor ".jpeg"): ".jpg" for entry 1, ".bmp" for entry 2,
// ".png" for entries 3 and 4 (PNG 16 bits), ".webp", ".avif" and ".jxl" for entries 5, 6 and 7,
// nothing for any other entry. A ".png" name counts as a picture kind only under entries 3 and 4,
// and a ".webp", ".avif" or ".jxl" one only under entries 5 to 7 (where a ".png" one counts too),
// so the first four entries complete names as they always have.
std::string CompleteExtension(const std::string& FileName, int FilterIndex);

// The kind of file an entry of the save dialog's filter list (and of the export's type list)
// writes: 1 JPEG, 2 BMP, 3 PNG, 4 PNG 16 bits, 5 WebP, 6 AVIF, 7 JPEG XL; None for any other.
TPictureKind FilterKind(int FilterIndex);

// Asks "Le fichier existe déjà, voulez-vous le remplacer ?" in a modal box captioned
// "Confirmation" with the buttons "OK" and "Annuler"; true only for OK. With FileName, the box
// names the file beneath the question.
bool ConfirmReplace(QWidget* Parent, const std::string& FileName = {});

// The entry of the save dialog's filter list that saves 16 bits a channel ("PNG 16 bits").
constexpr int kPng16FilterIndex = 4;

// The end of the save command: asks before replacing an existing file, then writes Bitmap
// with SaveBitmapAs. Returns the sentence to show when the write failed, empty otherwise
// (written, declined, or a name that names no picture kind).
std::string ConfirmAndSave(const std::string& FileName, const QImage& Bitmap, QWidget* Parent);

// The same with the window's choices: the question names the file, the file is written by
// WritePictureFile with Options, and Written says whether it was.
std::string ConfirmAndSave(const std::string& FileName, const QImage& Bitmap, const TWriteOptions& Options,
                           QWidget* Parent, bool& Written);
