#pragma once
#include <QString>
#include <QStringList>

// What the error box would have shown during the test run: the test program records the texts
// instead of opening a modal box that nobody could close.
QStringList& RecordedErrorBoxes();

// A fresh, empty folder for one test; removed with everything in it at the end of the run.
QString TestTempDir();

#include <QImage>
#include <ostream>
// Pictures print as their size and format in test failures, not as bytes.
void PrintTo(const QImage& image, std::ostream* os);
// Texts print as their UTF-8 text in quotes, lists of them as lists of texts, not as characters.
void PrintTo(const QString& text, std::ostream* os);
