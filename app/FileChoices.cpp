/*
 * Keeps the per-type qualities and the lossless and metadata flags that the save and export
 * dialogs share, moves them to and from QSettings, and passes them on to the write options.
 * TFileChoiceFields edits its own copy of them: each widget signal writes straight into that copy,
 * and ShowKind switches which quality the single spin box stands for. The owner calls ShowKind
 * when the type changes and reads Values() at the end.
 */
#include "app/FileChoices.h"

#include <QCheckBox>
#include <QLabel>
#include <QSettings>
#include <QSpinBox>

namespace {

// The default also serves types without a quality, for which the disabled box shows JPEG's number.
QString QualityLabelText(TPictureKind Kind)
{
  switch (Kind) {
  case TPictureKind::Webp: return QStringLiteral("Qualité WebP :");
  case TPictureKind::Avif: return QStringLiteral("Qualité AVIF :");
  case TPictureKind::Jxl: return QStringLiteral("Qualité JPEG XL :");
  default: return QStringLiteral("Qualité JPEG :");
  }
}

void ReadQuality(QSettings& Settings, const QString& Key, int& Value)
{
  bool ok = false;
  const int read = Settings.value(Key).toInt(&ok);
  if (ok && read >= 1 && read <= 100)
    Value = read;
}

// Without the contains test a missing key would read as false and switch off Metadata, which
// starts as true.
void ReadFlag(QSettings& Settings, const QString& Key, bool& Value)
{
  if (Settings.contains(Key))
    Value = Settings.value(Key).toBool();
}

} // namespace

// Metadata is only ever removed here: when the choice is on, Options keeps whatever the caller put
// in it, even nothing.
void ApplyFileChoices(const TFileChoices& Choices, TWriteOptions& Options)
{
  Options.JpegQuality = Choices.JpegQuality;
  Options.WebpQuality = Choices.WebpQuality;
  Options.AvifQuality = Choices.AvifQuality;
  Options.JxlQuality = Choices.JxlQuality;
  Options.Lossless = Choices.Lossless;
  if (!Choices.Metadata)
    Options.Metadata.reset();
}

void ReadFileChoices(QSettings& Settings, const QString& Group, TFileChoices& Choices)
{
  ReadQuality(Settings, Group + QStringLiteral("/JpegQuality"), Choices.JpegQuality);
  ReadQuality(Settings, Group + QStringLiteral("/WebpQuality"), Choices.WebpQuality);
  ReadQuality(Settings, Group + QStringLiteral("/AvifQuality"), Choices.AvifQuality);
  ReadQuality(Settings, Group + QStringLiteral("/JxlQuality"), Choices.JxlQuality);
  ReadFlag(Settings, Group + QStringLiteral("/Lossless"), Choices.Lossless);
  ReadFlag(Settings, Group + QStringLiteral("/Metadata"), Choices.Metadata);
}

// The keys have to match those of ReadFileChoices exactly, or a choice would be stored and not
// found again.
void WriteFileChoices(QSettings& Settings, const QString& Group, const TFileChoices& Choices)
{
  Settings.setValue(Group + QStringLiteral("/JpegQuality"), Choices.JpegQuality);
  Settings.setValue(Group + QStringLiteral("/WebpQuality"), Choices.WebpQuality);
  Settings.setValue(Group + QStringLiteral("/AvifQuality"), Choices.AvifQuality);
  Settings.setValue(Group + QStringLiteral("/JxlQuality"), Choices.JxlQuality);
  Settings.setValue(Group + QStringLiteral("/Lossless"), Choices.Lossless);
  Settings.setValue(Group + QStringLiteral("/Metadata"), Choices.Metadata);
}

TFileChoiceFields::TFileChoiceFields(QWidget* Parent, const TFileChoices& Choices, const QString& Prefix)
  : QualityLabel(new QLabel(QualityLabelText(TPictureKind::Jpeg), Parent)), Quality(new QSpinBox(Parent)),
    Lossless(new QCheckBox(QStringLiteral("Sans perte (WebP, JPEG XL)"), Parent)),
    Metadata(new QCheckBox(QStringLiteral("Métadonnées : provenance, date et lieu de la prise de vue"), Parent)),
    FValues(Choices)
{
  QualityLabel->setObjectName(Prefix + QStringLiteral("QualityLabel"));
  Quality->setObjectName(Prefix + QStringLiteral("JpegQuality"));
  Quality->setRange(1, 100);
  // The starting values are set before the signals are connected, so filling the widgets runs none
  // of the handlers below.
  Quality->setValue(FValues.JpegQuality);
  QualityLabel->setBuddy(Quality);
  Lossless->setObjectName(Prefix + QStringLiteral("Lossless"));
  Lossless->setToolTip(QStringLiteral("Les fichiers WebP et JPEG XL gardent chaque pixel exactement"));
  Lossless->setChecked(FValues.Lossless);
  Metadata->setObjectName(Prefix + QStringLiteral("Metadata"));
  Metadata->setToolTip(QStringLiteral("La vidéo, l'image et l'heure d'où vient le fichier, et en EXIF la date, "
                                      "le lieu et l'appareil de la prise de vue"));
  Metadata->setChecked(FValues.Metadata);
  // The number goes to the type shown at that moment. For a type without a quality QualityField
  // gives null and the number is not kept.
  QObject::connect(Quality, &QSpinBox::valueChanged, FContext.get(), [this](int value) {
    if (int* field = QualityField(FValues, FKind))
      *field = value;
  });
  // Enable has to follow, as this box decides whether the quality can be edited.
  QObject::connect(Lossless, &QCheckBox::toggled, FContext.get(), [this](bool on) {
    FValues.Lossless = on;
    Enable();
  });
  QObject::connect(Metadata, &QCheckBox::toggled, FContext.get(), [this](bool on) { FValues.Metadata = on; });
  Enable();
}

// Going from JPEG at 90 to WebP at 80, setValue fires valueChanged(80) with FKind already WebP, so
// 80 lands in WebpQuality. Were FKind set last, it would overwrite JPEG's 90.
void TFileChoiceFields::ShowKind(TPictureKind Kind)
{
  FKind = Kind;
  const int* field = QualityField(FValues, Kind);
  QualityLabel->setText(QualityLabelText(Kind));
  // Set after the kind, so that the change is kept as that kind's own value.
  Quality->setValue(field ? *field : FValues.JpegQuality);
  Enable();
}

// A ticked lossless box keeps its tick while disabled, and the quality is locked only if the type
// has that choice too: with the tick left from WebP, AVIF's quality can still be edited.
void TFileChoiceFields::Enable()
{
  const bool lossless = HasLosslessChoice(FKind);
  Quality->setEnabled(HasQualityChoice(FKind) && !(lossless && FValues.Lossless));
  Lossless->setEnabled(lossless);
  Metadata->setEnabled(FKind != TPictureKind::Bmp);
}
