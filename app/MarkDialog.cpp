/*
 * Builds the dialog in which the user picks a marking rule, and turns its controls into plain
 * values for the caller. OK runs accept(), which has BoundRow() read both bounds through the
 * caller's resolver and closes only with a valid span; the clear button closes without that check.
 * Action() and Span() return what was stored on closing, while Rule() and Replace() read the
 * controls when called, so the dialog must still exist then.
 */
#include "app/MarkDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <cmath>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "video/SceneDetection.h"

namespace {

// Makes the spin box used by both the scene and the distinct rule. The range is set before the
// value because a spin box clamps its value to the range in force, 0 to 99 by default.
QSpinBox* Sensitivity(QWidget* parent, const char* name, int value)
{
  auto* edit = new QSpinBox(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setRange(kMinSensitivity, kMaxSensitivity);
  edit->setValue(value);
  edit->setPrefix(QStringLiteral("sensibilité "));
  edit->setToolTip(QStringLiteral("De 1 à 100 : plus elle est haute, plus de changements comptent"));
  return edit;
}

} // namespace

TMarkDialog::TMarkDialog(QWidget* parent, int32_t Count, std::function<int32_t(const TGoToTarget&)> Resolve)
    : QDialog(parent), FCount(Count), FResolve(std::move(Resolve))
{
  setObjectName(QStringLiteral("MarkDialog"));
  setWindowTitle(QStringLiteral("Cocher"));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);

  EveryRowsButton = new QRadioButton(QStringLiteral("une image toutes les"), this);
  EveryRowsButton->setObjectName(QStringLiteral("EveryRowsButton"));
  RowsEdit = new QSpinBox(this);
  RowsEdit->setObjectName(QStringLiteral("RowsEdit"));
  // An empty list would give a maximum of 0, below the minimum, so the maximum is at least 1. The
  // start value keeps to the same bound: 10 rows give 10, 100 rows give 25.
  RowsEdit->setRange(1, std::max(1, Count));
  RowsEdit->setValue(std::min(std::max(1, Count), 25));
  RowsEdit->setSuffix(QStringLiteral(" images"));
  grid->addWidget(EveryRowsButton, 0, 0);
  grid->addWidget(RowsEdit, 0, 1);

  EverySecondsButton = new QRadioButton(QStringLiteral("toutes les"), this);
  EverySecondsButton->setObjectName(QStringLiteral("EverySecondsButton"));
  SecondsEdit = new QDoubleSpinBox(this);
  SecondsEdit->setObjectName(QStringLiteral("SecondsEdit"));
  // Decimals come before the range: QDoubleSpinBox rounds its bounds to the decimals in force, and
  // at the default two a minimum of 0.001 would become 0.
  SecondsEdit->setDecimals(3);
  SecondsEdit->setRange(0.001, 86400.0);
  SecondsEdit->setValue(10.0);
  SecondsEdit->setSuffix(QStringLiteral(" secondes"));
  grid->addWidget(EverySecondsButton, 1, 0);
  grid->addWidget(SecondsEdit, 1, 1);

  ScenesButton = new QRadioButton(QStringLiteral("les changements de plan"), this);
  ScenesButton->setObjectName(QStringLiteral("ScenesButton"));
  SceneSensitivityEdit = Sensitivity(this, "SceneSensitivityEdit", kDefaultSceneSensitivity);
  grid->addWidget(ScenesButton, 2, 0);
  grid->addWidget(SceneSensitivityEdit, 2, 1);
  MinShotEdit = new QDoubleSpinBox(this);
  MinShotEdit->setObjectName(QStringLiteral("MinShotEdit"));
  MinShotEdit->setDecimals(2);
  MinShotEdit->setRange(0.0, 60.0);
  MinShotEdit->setSingleStep(0.1);
  MinShotEdit->setValue(kDefaultMinShotMicroseconds / 1e6);
  MinShotEdit->setPrefix(QStringLiteral("plan d'au moins "));
  MinShotEdit->setSuffix(QStringLiteral(" s"));
  MinShotEdit->setToolTip(QStringLiteral("Deux plans plus proches n'en font qu'un"));
  grid->addWidget(MinShotEdit, 2, 2);

  DistinctButton = new QRadioButton(QStringLiteral("les images distinctes"), this);
  DistinctButton->setObjectName(QStringLiteral("DistinctButton"));
  DistinctSensitivityEdit = Sensitivity(this, "DistinctSensitivityEdit", kDefaultDistinctSensitivity);
  grid->addWidget(DistinctButton, 3, 0);
  grid->addWidget(DistinctSensitivityEdit, 3, 1);
  // The four rule buttons have this dialog as parent and belong to no group, so Qt makes them
  // exclude one another; checking one here means a rule is chosen from the start.
  EverySecondsButton->setChecked(true);

  SharpestBox = new QCheckBox(QStringLiteral("l'image la plus nette à un quart de seconde près"), this);
  SharpestBox->setObjectName(QStringLiteral("SharpestBox"));
  SharpestBox->setToolTip(QStringLiteral("Pour chaque image choisie, la plus nette des images voisines (pour un plan, "
                                         "parmi les siennes)"));
  layout->addWidget(SharpestBox);

  auto* part = new QHBoxLayout;
  PartBox = new QCheckBox(QStringLiteral("seulement de"), this);
  PartBox->setObjectName(QStringLiteral("PartBox"));
  FromEdit = new QLineEdit(this);
  FromEdit->setObjectName(QStringLiteral("FromEdit"));
  ToEdit = new QLineEdit(this);
  ToEdit->setObjectName(QStringLiteral("ToEdit"));
  for (QLineEdit* edit : {FromEdit, ToEdit}) {
    edit->setPlaceholderText(QStringLiteral("42 ou 1:05"));
    edit->setToolTip(QStringLiteral("Numéro d'image ou temps, comme dans « Aller à »"));
    edit->setEnabled(false);
    connect(PartBox, &QCheckBox::toggled, edit, &QLineEdit::setEnabled);
  }
  part->addWidget(PartBox);
  part->addWidget(FromEdit);
  part->addWidget(new QLabel(QStringLiteral("à"), this));
  part->addWidget(ToEdit);
  layout->addLayout(part);

  // What becomes of the rows checked already: said here, so that a rule's rows never join an
  // earlier "Copier"'s without the user knowing.
  auto* outcome = new QHBoxLayout;
  outcome->addWidget(new QLabel(QStringLiteral("Les images trouvées"), this));
  AddButton = new QRadioButton(QStringLiteral("s'ajoutent aux cases cochées"), this);
  AddButton->setObjectName(QStringLiteral("AddButton"));
  ReplaceButton = new QRadioButton(QStringLiteral("remplacent les cases cochées"), this);
  ReplaceButton->setObjectName(QStringLiteral("ReplaceButton"));
  // These two also have the dialog as parent, so without a group of their own they would exclude
  // the rule buttons: checking AddButton would uncheck EverySecondsButton.
  auto* outcomes = new QButtonGroup(this);
  outcomes->addButton(AddButton);
  outcomes->addButton(ReplaceButton);
  AddButton->setChecked(true);
  outcome->addWidget(AddButton);
  outcome->addWidget(ReplaceButton);
  outcome->addStretch(1);
  layout->addLayout(outcome);

  ErrorLabel = new QLabel(this);
  ErrorLabel->setObjectName(QStringLiteral("MarkError"));
  ErrorLabel->setWordWrap(true);
  ErrorLabel->hide();
  layout->addWidget(ErrorLabel);
  // textEdited fires on the user's typing, not on setText, so a shown reason goes as soon as a
  // bound is being corrected.
  connect(FromEdit, &QLineEdit::textEdited, ErrorLabel, &QLabel::hide);
  connect(ToEdit, &QLineEdit::textEdited, ErrorLabel, &QLabel::hide);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Cocher"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
  ClearAllButton = buttons->addButton(QStringLiteral("Tout décocher"), QDialogButtonBox::ResetRole);
  ClearAllButton->setObjectName(QStringLiteral("ClearAllButton"));
  connect(buttons, &QDialogButtonBox::accepted, this, &TMarkDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TMarkDialog::reject);
  // A button of ResetRole triggers neither accepted nor rejected, so it needs its own connection.
  // QDialog::accept is named outright because the override would set FAction back to Mark and
  // could refuse to close over a bad bound.
  connect(ClearAllButton, &QPushButton::clicked, this, [this] {
    FAction = ClearAll;
    QDialog::accept();
  });
  layout->addWidget(buttons);
}

bool TMarkDialog::Replace() const
{
  return ReplaceButton->isChecked();
}

void TMarkDialog::SetReplace(bool Replace)
{
  (Replace ? ReplaceButton : AddButton)->setChecked(true);
}

// Starts from the seconds rule and replaces it when another button is checked. Sharpest is set
// last because each replacement builds a fresh rule and would drop it. Times go in whole
// microseconds, rounded rather than cut: 10 s becomes 10,000,000.
TMarkRule TMarkDialog::Rule() const
{
  TMarkRule rule {TMarkRule::EverySeconds, std::max<int64_t>(1, std::llround(SecondsEdit->value() * 1e6))};
  if (EveryRowsButton->isChecked())
    rule = TMarkRule {TMarkRule::EveryRows, RowsEdit->value()};
  if (ScenesButton->isChecked()) {
    rule = TMarkRule {TMarkRule::Scenes, 1, SceneSensitivityEdit->value()};
    rule.MinShot = std::llround(MinShotEdit->value() * 1e6);
  }
  if (DistinctButton->isChecked())
    rule = TMarkRule {TMarkRule::Distinct, 1, DistinctSensitivityEdit->value()};
  if (SharpestBox->isChecked())
    rule.Sharpest = kSharpestByDefault;
  return rule;
}

// Why is written only on failure, and accept() relies on that to decide whether to close.
// Surrounding blanks are dropped, so a field of spaces counts as empty. Text that doesn't parse
// gets one message; a well-formed target that resolves to no row gets the other.
int32_t TMarkDialog::BoundRow(const QLineEdit* Edit, int32_t Empty, QString& Why) const
{
  const QString text = Edit->text().trimmed();
  if (text.isEmpty())
    return Empty;
  const TGoToTarget target = ParseGoTo(text.toStdString());
  if (target.Kind == TGoToTarget::Invalid) {
    Why = QStringLiteral("« %1 » n'est ni un numéro d'image ni un temps.").arg(text);
    return -1;
  }
  const int32_t row = FResolve(target);
  if (row < 0)
    Why = QStringLiteral("Cette vidéo ne donne pas le temps de ses images.");
  return row;
}

void TMarkDialog::accept()
{
  FAction = Mark;
  // Without a part the span covers every row, both ends included: 100 rows give 0 to 99.
  FSpan = TRowSpan {0, FCount - 1};
  if (PartBox->isChecked()) {
    QString why;
    const int32_t first = BoundRow(FromEdit, 0, why);
    // A bad first bound skips the second, so its reason isn't overwritten. The order test needs
    // both bounds valid; equal bounds pass and name a single row. With 100 rows, a first row of 20
    // and an empty end give 20 to 99.
    const int32_t last = first < 0 ? -1 : BoundRow(ToEdit, FCount - 1, why);
    if (first >= 0 && last >= 0 && last < first)
      why = QStringLiteral("Le début de la partie vient après sa fin.");
    if (!why.isEmpty()) {
      ErrorLabel->setText(why);
      ErrorLabel->show();
      return;
    }
    FSpan = TRowSpan {first, last};
  }
  QDialog::accept();
}
