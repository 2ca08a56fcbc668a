#pragma once

#include <QByteArray>
#include <QString>

namespace tavrin {

// The folder that holds the program, without a trailing separator; for an installed program,
// the user's application data folder, where its pictures can be written.
QString programFolder();

// All bytes of a picture or other resource the program carries; empty when there is none.
QByteArray carriedResource(const QString &type, const QString &name);

} // namespace tavrin
