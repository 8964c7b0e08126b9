#pragma once
#include <QString>
#include <functional>

// Asks the desktop to open a web address (the stand-in of ShellExecute "open"). The address is
// passed whole, whatever its length; the desktop's answer is not examined.
void OpenUrl(const QString& Address);

// Replaces what OpenUrl does (tests record the address instead of starting a browser); an empty
// function brings the desktop back. Returns the one it replaces.
using TUrlOpener = std::function<void(const QString& Address)>;
TUrlOpener SetUrlOpener(TUrlOpener opener);
