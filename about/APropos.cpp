#include "about/APropos.h"

TAPropos::TAPropos(QObject* owner) : QObject(owner), FOwnerComponent(owner) {}
TAPropos::~TAPropos() = default;
void TAPropos::SetFilename(const QString& value) { FFilename = value; }
void TAPropos::OpenDlg() {}
