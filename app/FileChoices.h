#pragma once
// What "Sauver" and "Exporter" each let the user choose of the files they write, beside the
// type: the quality of each type that has one, lossless WebP and JPEG XL, and whether the files
// carry their metadata (provenance and EXIF); and the fields that show those choices.

#include <QObject>
#include <QString>
#include <memory>

#include "export/PictureFile.h"

class QCheckBox;
class QLabel;
class QSettings;
class QSpinBox;
class QWidget;

struct TFileChoices
{
  int JpegQuality = 100; // 1..100
  int WebpQuality = kDefaultWebpQuality;
  int AvifQuality = kDefaultAvifQuality;
  int JxlQuality = kDefaultJxlQuality;
  bool Lossless = false; // "Sans perte": WebP and JPEG XL
  bool Metadata = true;  // "Métadonnées": provenance and EXIF in every file but BMP
};

// Options's qualities and lossless choice set from Choices, and its metadata left out when the
// choices say so.
void ApplyFileChoices(const TFileChoices& Choices, TWriteOptions& Options);

// Fills Choices from Settings under Group ("Save", "Export"); a value missing or out of range
// leaves the choice as it is. JpegQuality's key is Group/JpegQuality, as it always was.
void ReadFileChoices(QSettings& Settings, const QString& Group, TFileChoices& Choices);
void WriteFileChoices(QSettings& Settings, const QString& Group, const TFileChoices& Choices);

// The quality box, its label and the two check boxes of a dialog. The box shows the quality of the
// type chosen ("Qualité JPEG :", "Qualité WebP :", "Qualité AVIF :", "Qualité JPEG XL :") and keeps
// each type's own; for a type without one it shows JPEG's, disabled. "Sans perte" is enabled for
// WebP and JPEG XL (and then the quality is not), "Métadonnées" for every type but BMP.
class TFileChoiceFields
{
public:
  // The widgets, children of Parent, named Prefix + "QualityLabel", Prefix + "JpegQuality" (the
  // box keeps the name it had when it was JPEG's alone), Prefix + "Lossless" and Prefix +
  // "Metadata".
  TFileChoiceFields(QWidget* Parent, const TFileChoices& Choices, const QString& Prefix);
  TFileChoiceFields(const TFileChoiceFields&) = delete;
  TFileChoiceFields& operator=(const TFileChoiceFields&) = delete;

  QLabel* QualityLabel;
  QSpinBox* Quality;
  QCheckBox* Lossless;
  QCheckBox* Metadata;

  // The type chosen now.
  void ShowKind(TPictureKind Kind);
  // The choices as the fields hold them.
  const TFileChoices& Values() const { return FValues; }

private:
  void Enable();

  // The context of the widgets' connections: they end with this object, whichever of the two,
  // it or the dialog, goes first.
  std::unique_ptr<QObject> FContext = std::make_unique<QObject>();
  TFileChoices FValues;
  TPictureKind FKind = TPictureKind::Jpeg;
};
