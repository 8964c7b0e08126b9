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
