/*
 * Lays out the field, a hidden error line and the buttons, and judges the text only when the user
 * accepts. The text goes through ParseGoTo, then through the FResolve callback, which alone knows
 * the rows; a result of 0 or more closes the dialog and stays in FRow for the caller.
 */
#include "app/GoToDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TGoToDialog::TGoToDialog(QWidget* parent, std::function<int32_t(const TGoToTarget&)> Resolve)
    : QDialog(parent), FResolve(std::move(Resolve))
{
  setObjectName(QStringLiteral("GoToDialog"));
  setWindowTitle(QStringLiteral("Aller à"));
  auto* layout = new QVBoxLayout(this);
  auto* prompt = new QLabel(QStringLiteral("Numéro d'image ou temps (42, 12:34, 1:02:05.5) :"), this);
  layout->addWidget(prompt);
  FEdit = new QLineEdit(this);
  FEdit->setObjectName(QStringLiteral("GoToEdit"));
  prompt->setBuddy(FEdit);
  layout->addWidget(FEdit);
  FError = new QLabel(this);
  FError->setObjectName(QStringLiteral("GoToError"));
  FError->setWordWrap(true);
  FError->hide();
  layout->addWidget(FError);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
  // accept is overridden, so pressing OK runs the check below rather than closing the dialog
  // directly.
  connect(buttons, &QDialogButtonBox::accepted, this, &TGoToDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TGoToDialog::reject);
  layout->addWidget(buttons);
  // A new try clears the old complaint.
  connect(FEdit, &QLineEdit::textEdited, FError, &QLabel::hide);
}

void TGoToDialog::accept()
{
  const TGoToTarget target = ParseGoTo(FEdit->text().toStdString());
  if (target.Kind == TGoToTarget::Invalid) {
    FError->setText(QStringLiteral("« %1 » n'est ni un numéro d'image ni un temps.").arg(FEdit->text().trimmed()));
  } else {
    // FRow is overwritten even when the target names no row, so after such a try it holds a
    // negative value.
    FRow = FResolve(target);
    if (FRow >= 0) {
      QDialog::accept();
      return;
    }
    FError->setText(QStringLiteral("Cette vidéo ne donne pas le temps de ses images."));
  }
  // Both failures end here with the dialog still open. The text is selected so that typing
  // replaces it, and that edit hides the message again.
  FError->show();
  FEdit->setFocus();
  FEdit->selectAll();
}
