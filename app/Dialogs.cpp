#include "app/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "export/SaveCommand.h"

QStringList TOpenDialog::NameFilters() const
{
  QStringList filters;
  const QStringList parts = Filter.split(QLatin1Char('|'));
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    const QString& description = parts[i];
    const QString pattern = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
    // Qt reads the patterns from the last parenthesis group of a name filter.
    if (description.endsWith(QLatin1Char(')')) && description.contains(QStringLiteral("(") + pattern + QStringLiteral(")")))
      filters << description;
    else
      filters << description + QStringLiteral(" (") + pattern + QStringLiteral(")");
  }
  return filters;
}

void TOpenDialog::Prepare(QFileDialog& dialog)
{
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
}

bool TOpenDialog::Execute(QWidget* parent)
{
  QFileDialog dialog(parent);
  dialog.setObjectName(FName);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  Prepare(dialog);
  const QStringList filters = NameFilters();
  dialog.setNameFilters(filters);
  if (FilterIndex >= 1 && FilterIndex <= filters.size())
    dialog.selectNameFilter(filters[FilterIndex - 1]);
  if (!InitialDir.isEmpty())
    dialog.setDirectory(InitialDir);
  if (!DefaultExt.isEmpty())
    dialog.setDefaultSuffix(DefaultExt);
  // A file name with a folder would move the dialog to that folder: the starting folder, when
  // one is set, wins over the folder of the name chosen last.
  if (!FileName.isEmpty())
    dialog.selectFile(InitialDir.isEmpty() ? FileName : QFileInfo(FileName).fileName());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return false;
  FileName = dialog.selectedFiles().first();
  const int chosen = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
  if (chosen >= 0)
    FilterIndex = chosen + 1;
  return true;
}

TSavePictureDialog::~TSavePictureDialog() = default;

void TSavePictureDialog::Prepare(QFileDialog& dialog)
{
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);

  // Qt's own dialog lays itself out on a grid: the pane takes a new column on the right.
  auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
  if (!grid)
    return;
  auto* pane = new QWidget(&dialog);
  pane->setObjectName(QStringLiteral("PicturePreviewPane"));
  auto* column = new QVBoxLayout(pane);
  column->setContentsMargins(0, 0, 0, 0);
  auto* caption = new QLabel(QStringLiteral("(Aucun)"), pane);
  caption->setObjectName(QStringLiteral("PicturePreviewSize"));
  caption->setAlignment(Qt::AlignCenter);
  auto* picture = new QLabel(pane);
  picture->setObjectName(QStringLiteral("PicturePreview"));
  picture->setFixedSize(PreviewSide, PreviewSide);
  picture->setAlignment(Qt::AlignCenter);
  picture->setFrameShape(QFrame::StyledPanel);
  picture->setFrameShadow(QFrame::Sunken);
  column->addWidget(caption);
  column->addWidget(picture);
  column->addStretch(1);
  const int rows = grid->rowCount();
  grid->addWidget(pane, 0, grid->columnCount(), rows, 1);

  // Beneath the file type, as the dialog's own rows are laid out: a label, then its field.
  FFields = std::make_unique<TFileChoiceFields>(&dialog, static_cast<const TFileChoices&>(*this),
                                                QStringLiteral("Save"));
  TFileChoiceFields* fields = FFields.get();
  grid->addWidget(fields->QualityLabel, rows, 0);
  grid->addWidget(fields->Quality, rows, 1, Qt::AlignLeft);
  grid->addWidget(fields->Lossless, rows + 1, 1, Qt::AlignLeft);
  grid->addWidget(fields->Metadata, rows + 2, 1, Qt::AlignLeft);
  const QStringList filters = NameFilters();
  auto show = [fields, filters](const QString& filter) {
    fields->ShowKind(filters.isEmpty() ? TPictureKind::Jpeg : FilterKind(static_cast<int>(filters.indexOf(filter)) + 1));
  };
  show(FilterIndex >= 1 && FilterIndex <= filters.size() ? filters[FilterIndex - 1] : QString());
  // The type list of Qt's own dialog tells of every change, a filter chosen from code too;
  // filterSelected only of the user's.
  if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
    QObject::connect(types, &QComboBox::currentIndexChanged, fields->Quality,
                     [show, filters](int index) { show(index >= 0 && index < filters.size() ? filters[index] : QString()); });
  else
    QObject::connect(&dialog, &QFileDialog::filterSelected, fields->Quality, show);
  QObject::connect(&dialog, &QDialog::accepted, fields->Quality,
                   [this, fields] { static_cast<TFileChoices&>(*this) = fields->Values(); });

  QObject::connect(&dialog, &QFileDialog::currentChanged, pane, [caption, picture](const QString& path) {
    // Only a regular file is read: opening a pipe or a device would hold the dialog up.
    const bool regular = QFileInfo(path).isFile();
    QImageReader reader(regular ? path : QString());
    const QSize size = regular && reader.canRead() ? reader.size() : QSize();
    if (!size.isValid() || size.isEmpty()) {
      caption->setText(QStringLiteral("(Aucun)"));
      picture->clear();
      return;
    }
    // Only the scaled picture is decoded, so a large file previews quickly.
    if (size.width() > PreviewSide || size.height() > PreviewSide)
      reader.setScaledSize(size.scaled(PreviewSide, PreviewSide, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    caption->setText(QStringLiteral("(%1 x %2)").arg(size.width()).arg(size.height()));
    if (image.isNull())
      picture->clear();
    else
      picture->setPixmap(QPixmap::fromImage(image));
  });
}
