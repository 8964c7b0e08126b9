/*
 * Builds the fixed layout of the About window and handles its button, link and showing. The
 * constructor creates the controls once, as children of the dialog, with placeholder texts that a
 * caller overwrites through the public pointers. Creation order is stacking order, so the banner
 * comes first and lies under the rest. Closing ends the modal run but keeps the controls, so the
 * same window can be filled and shown again.
 */
#include "about/AboutDlg.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "about/Banner.h"
#include "about/Bevel.h"
#include "about/URLLink.h"
#include "platform/fonts/Fonts.h"
#include "platform/shell/OpenUrl.h"

namespace {

// A fixed-size label that draws its text from its top left corner without wrapping, clips what
// does not fit and draws no backdrop, so the banner shows through.
QLabel* MakeLabel(QWidget* parent, const char* name, const QRect& geometry, const QFont& font)
{
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  // Plain text keeps markup-like characters in a file's version strings literal.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(false);
  label->setFont(font);
  label->setGeometry(geometry);
  label->setText(QString::fromLatin1(name));
  return label;
}

QFont Bold(QFont font)
{
  font.setBold(true);
  return font;
}

} // namespace

TAbout::TAbout(QWidget* parent) : QDialog(parent)
{
  CreateDesign();
}

TAbout::~TAbout() = default;

void TAbout::CreateDesign()
{
  setObjectName(QStringLiteral("About"));
  setWindowTitle(QStringLiteral("A Propos"));
  // A dialog frame: fixed size, a title bar with a close box only.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFont(WindowFont());
  setFixedSize(410, 280);
  setModal(true);

  Image2 = new QLabel(this);
  Image2->setObjectName(QStringLiteral("Image2"));
  const QPixmap banner = QPixmap::fromImage(MakeAboutBanner());
  Image2->setPixmap(banner);
  // The banner is 411 pixels wide and the window 410, so its last column is cut off.
  Image2->setGeometry(0, 0, banner.width(), banner.height());

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Image1->setGeometry(16, 16, 32, 32);

  Label2 = MakeLabel(this, "Label2", {80, 17, 326, 59}, Bold(HaettenschweilerFont(48)));
  Label3 = MakeLabel(this, "Label3", {80, 88, 326, 16}, ArialFont(13));
  // Rows 1 to 24 overlap Label2, which starts at 17; created later, this label is drawn on top.
  Label1 = MakeLabel(this, "Label1", {80, 1, 326, 24}, Bold(TrebuchetFont(19)));
  Label4 = MakeLabel(this, "Label4", {80, 104, 326, 16}, ArialFont(13));

  Bevel1 = new TBevel(this);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  // Covers rows 227 to 229, so the link can start right below at 230.
  Bevel1->setGeometry(80, 227, 326, 3);

  Label5 = MakeLabel(this, "Label5", {80, 120, 326, 15}, ArialFont(12));
  Label6 = MakeLabel(this, "Label6", {80, 136, 326, 15}, ArialFont(12));
  Label8 = MakeLabel(this, "Label8", {80, 152, 326, 15}, ArialFont(12));
  Label9 = MakeLabel(this, "Label9", {80, 168, 326, 15}, ArialFont(12));

  URLLink1 = new TURLLink(this);
  URLLink1->setObjectName(QStringLiteral("URLLink1"));
  // Only the position is set here; SetCaption below sizes the link once its font is in place.
  URLLink1->move(80, 230);
  URLLink1->setFont(ArialFont(12));
  QPalette blue = URLLink1->palette();
  blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
  URLLink1->setPalette(blue);
  QFont focus = ArialFont(12);
  focus.setUnderline(true);
  URLLink1->SetFocusFont(focus);
  URLLink1->SetCaption(QStringLiteral("URLLink1"));
  // The design's own click handler: the label's Link is not used here.
  URLLink1->OnClick = [this](QObject* Sender) { URLLink1Click(Sender); };

  Label7 = MakeLabel(this, "Label7", {80, 190, 326, 15}, WindowFont());
  Label10 = MakeLabel(this, "Label10", {80, 205, 326, 15}, WindowFont());

  Button1 = new QPushButton(QStringLiteral("Ok"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(330, 250, 75, 25);
  Button1->setFont(WindowFont());
  Button1->setDefault(true);
  Button1->setFocusPolicy(Qt::StrongFocus);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  // Focus given to the dialog itself lands on the button.
  setFocusProxy(Button1);
}

void TAbout::SetFilePath(const QString& path)
{
  FFilePath = path;
}

void TAbout::Button1Click()
{
  // For a dialog running in exec, close ends in reject, which hides it and lets exec return.
  close();
}

void TAbout::URLLink1Click(QObject*)
{
  OpenUrl(QStringLiteral("http://") + URLLink1->text() + QStringLiteral("/"));
}

void TAbout::showEvent(QShowEvent* event)
{
  // Centred on the screen, whatever window opened it.
  if (QScreen* where = screen()) {
    // The available area leaves out panels and docks where the platform reports them.
    const QRect area = where->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    move(frame.topLeft());
  }
  QDialog::showEvent(event);
  // The window is reused, so the focus is put back on the button at each showing.
  Button1->setFocus(Qt::ActiveWindowFocusReason);
}
