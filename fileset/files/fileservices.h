#pragma once

#include "fileerror.h"
#include "lines.h"
#include "replacingwriter.h"
#include "system.h"

#include <QFile>
#include <QString>

namespace tavrin {

// The name as the user should read it in a message: absolute, with native separators, quoted.
QString displayName(const QString &name);

// The system's reason as a clause of a message that ends with its own full stop: Windows ends
// its reasons with one ("Path not found."), Linux does not.
QString clause(QString reason);

// An ordinary file (links followed) that the system does not hide. Directories, devices, pipes,
// sockets, hidden and system files count as absent. The name is taken as it stands: no trimming,
// no wildcards.
bool fileExists(const QString &name);

// The length of an existing file; throws FileError when it cannot be found or read.
qint64 fileLength(const QString &name);

// Opening and closing with the reason in the thrown FileError.
void openForReading(QFile &file);
void createForWriting(QFile &file);
// The same, unless the file is `keep` reached by another name (a hard link, another case of the
// name on a folder that ignores case, a bind mount): then throws FileError before anything in
// it has changed.
void createForWriting(QFile &file, const FileIdentity &keep);
void closeChecked(QFile &file);
// Opens the file and holds it (platform::tryHold): for writing it is created when missing and
// never cut. False when another run holds it; throws FileError when it cannot be opened.
bool openHeld(QFile &file, platform::Hold how);
// Closes the file; the reason when what was written could not be saved, else empty.
QString closeFile(QFile &file);

} // namespace tavrin
