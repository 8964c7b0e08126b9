// What the error box says for each kind of error that escapes a handler: always French.
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>
#include <vector>

#include "app/Application.h"
#include "support/TestMain.h"

namespace {

// Throws different kinds of error from a button's click handler and checks the French text
// recorded for each. A table pairs every throw with its text: the runtime_error keeps its own
// message, while running out of memory, a library's logic error and a thrown int get fixed texts,
// so the library's English wording is not shown.
struct EscapedError
{
  const char* name;
  std::function<void()> raise;
  QString shown;
};

} // namespace

TEST(ErrorBoxTexts, EveryEscapedErrorIsShownInFrench)
{
  const std::vector<EscapedError> cases = {
      {"program's own", [] { throw std::runtime_error("Aucun flux vidéo ouvert"); }, "Aucun flux vidéo ouvert"},
      {"bad_alloc", [] { throw std::bad_alloc(); }, "Mémoire insuffisante"},
      {"array length", [] { throw std::bad_array_new_length(); }, "Mémoire insuffisante"},
      {"library logic", [] { throw std::out_of_range("vector::_M_range_check"); }, "Erreur inconnue"},
      {"not an exception", [] { throw 42; }, "Erreur inconnue"},
  };
  for (const EscapedError& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared on each pass, so the list compared below holds just this case's text.
    RecordedErrorBoxes().clear();
    QPushButton button;
    QObject::connect(&button, &QPushButton::clicked, c.raise);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(RecordedErrorBoxes(), QStringList({c.shown}));
  }
  RecordedErrorBoxes().clear();
}
