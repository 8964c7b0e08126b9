#pragma once
#include <QFontMetrics>
#include <QString>

// The path itself when it is drawn at most MaxLen pixels wide in the font; otherwise the first of
// ever shorter forms that fits, or the shortest when none does. The forms replace the leading
// folders one after another by ".../" (keeping a leading "/"), then drop the "/", and last leave
// the file name alone: /usr/lib/x/app, /.../lib/x/app, /.../x/app, /.../app, .../app, app.
QString MinimizeName(const QString& FileName, const QFontMetrics& Metrics, int MaxLen);
