#include "setnaming.h"

#include <QDir>

namespace tavrin {

PathStyle PathStyle::native()
{
    return QDir::separator() == u'\\' ? windowsStyle() : posixStyle();
}

namespace {

// Windows takes "/" as a separator as well as "\": a destination typed as C:/out/movie.avi must
// name its parts movie.000, …, not C:/out/movie.000, which no join would accept.
bool isSeparator(QChar c, PathStyle style)
{
    return c == style.separator || (style.windows && c == u'/');
}

qsizetype lastSeparator(const QString &path, PathStyle style)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (isSeparator(path[i], style))
            return i;
    }
    return -1;
}

// Where the last path component starts: after the last separator, and on Windows after a drive
// prefix too ("C:movie.avi" is movie.avi in the current folder of drive C:). The stem of a set
// and the target name of its script both come from here, so they always agree.
qsizetype lastComponentStart(const QString &path, PathStyle style)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path[i];
        if (c == u'/' || isSeparator(c, style) || (style.windows && c == u':'))
            return i + 1;
    }
    return 0;
}

} // namespace

QString cutExtension(const QString &path, PathStyle style)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (path[i] == u'.')
            return path.left(i);
        if (isSeparator(path[i], style))
            break;
    }
    return path;
}

QString stemOf(const QString &path, PathStyle style)
{
    return path.mid(lastComponentStart(path, style));
}

QString directoryOf(const QString &path, PathStyle style)
{
    const qsizetype at = lastSeparator(path, style);
    return at < 0 ? QString() : path.left(at);
}

QString GetFileFromPath(const QString &path, PathStyle style)
{
    return path.mid(lastComponentStart(path, style));
}

QString besidePath(const QString &path, const QString &name, PathStyle style)
{
    return path.left(lastComponentStart(path, style)) + name;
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
