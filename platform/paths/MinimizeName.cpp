/*
 * Builds the shortened forms of a path up front, longest first, then measures them in turn until
 * one fits.
 */
#include "platform/paths/MinimizeName.h"

#include <QStringList>

QString MinimizeName(const QString& FileName, const QFontMetrics& Metrics, int MaxLen)
{
  auto fits = [&](const QString& text) { return Metrics.horizontalAdvance(text) <= MaxLen; };
  if (fits(FileName))
    return FileName;

  const qsizetype slash = FileName.lastIndexOf(QLatin1Char('/'));
  // Without a slash there is no folder to drop, so the name comes back whole even when too wide.
  if (slash < 0)
    return FileName;
  const QString name = FileName.mid(slash + 1);
  const bool rooted = FileName.startsWith(QLatin1Char('/'));
  const QStringList folders = FileName.left(slash).split(QLatin1Char('/'), Qt::SkipEmptyParts);

  QStringList forms;
  const QString root = rooted ? QStringLiteral("/") : QString();
  // For a/b/c.avi, dropped = 1 gives .../b/c.avi and dropped = 2 gives .../c.avi.
  for (qsizetype dropped = 1; dropped <= folders.size(); ++dropped) {
    QString form = root + QStringLiteral(".../");
    for (qsizetype i = dropped; i < folders.size(); ++i)
      form += folders[i] + QLatin1Char('/');
    forms << form + name;
  }
  if (rooted)
    forms << QStringLiteral(".../") + name;
  // Added unconditionally, so forms.last() always has an element.
  forms << name;

  for (const QString& form : forms)
    if (fits(form))
      return form;
  return forms.last();
}
