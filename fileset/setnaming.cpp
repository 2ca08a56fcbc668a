#include "setnaming.h"

namespace tavrin {

PathStyle PathStyle::native()
{
#ifdef Q_OS_WIN
    return windowsStyle();
#else
    return posixStyle();
#endif
}

QString cutExtension(const QString &path, PathStyle style)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (path[i] == u'.')
            return path.left(i);
        if (path[i] == style.separator)
            break;
    }
    return path;
}

QString stemOf(const QString &path, PathStyle style)
{
    return path.mid(path.lastIndexOf(style.separator) + 1);
}

QString directoryOf(const QString &path, PathStyle style)
{
    const qsizetype at = path.lastIndexOf(style.separator);
    return at < 0 ? QString() : path.left(at);
}

QString GetFileFromPath(const QString &path, PathStyle style)
{
    qsizetype start = 0;
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path[i];
        const bool isSeparator = c == u'/' || (style.windows && (c == u'\\' || c == u':'));
        if (isSeparator) {
            start = i + 1;
            break;
        }
    }
    return path.mid(start);
}

QString partNumber(qint64 k)
{
    return QStringLiteral("%1").arg(k, 3, 10, QLatin1Char('0'));
}

QString partPath(const QString &base, qint64 k)
{
    return base + u'.' + partNumber(k);
}

QString partListPath(const QString &base)
{
    return base + QStringLiteral(".$$$");
}

QString checksumFilePath(const QString &base)
{
    return base + QStringLiteral(".sha256");
}

QString partEntry(const QString &stem, qint64 k)
{
    return stem + u'.' + partNumber(k);
}

bool isBareFileName(const QString &entry, PathStyle style)
{
    if (entry.isEmpty() || entry == u"." || entry == u"..")
        return false;
    if (entry.contains(u'/') || entry.contains(QChar(0)))
        return false;
    return !(style.windows && (entry.contains(u'\\') || entry.contains(u':')));
}

} // namespace tavrin
