#include "partsizelimit.h"

#include "sizepresets.h"

#include <QLocale>

namespace tavrin {

namespace {

QString grouped(qint64 bytes)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(bytes);
}

} // namespace

QString partTooLargeMessage(const FileSystemLimit &fileSystem, qint64 partSize)
{
    QString text = QStringLiteral("Parts of %1 bytes do not fit on the destination: its file "
                                  "system, %2, holds no file larger than %3 bytes. The largest "
                                  "part size that fits is %3 bytes")
                       .arg(grouped(partSize), fileSystem.name, grouped(fileSystem.largestFile));
    if (const SizePreset *preset = presetOfSize(fileSystem.largestFile))
        text += QStringLiteral(" (the part size \u201c%1\u201d)").arg(preset->caption);
    return text + QLatin1Char('.');
}

} // namespace tavrin
