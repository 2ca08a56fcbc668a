#pragma once

#include <QString>

namespace tavrin {

// How paths are taken apart: the separator the path rules look for, and whether they also stop at
// "/" (and the last path component at a drive prefix) as on Windows.
struct PathStyle
{
    QChar separator;
    bool windows;

    static PathStyle native();
    static PathStyle windowsStyle() { return {u'\\', true}; }
    static PathStyle posixStyle() { return {u'/', false}; }
};

// The path without its last extension; unchanged when a separator comes before any ".".
QString cutExtension(const QString &path, PathStyle style = PathStyle::native());

// The text after the last separator; all of the path when it has none.
QString stemOf(const QString &path, PathStyle style = PathStyle::native());

// The text before the last separator, or a null string when the path has none.
QString directoryOf(const QString &path, PathStyle style = PathStyle::native());

// The last path component, extension kept. On Windows "/", "\" and a drive prefix all end it.
QString GetFileFromPath(const QString &path, PathStyle style = PathStyle::native());

// The path of the file `name` beside the one `path` names: in its folder, or in the current
// folder of its drive, or in the current folder when the path has neither.
QString besidePath(const QString &path, const QString &name, PathStyle style = PathStyle::native());

// A part number with at least three digits: 000 … 999, 1000, …
QString partNumber(qint64 k);

// Names of a split set derived from its base path (the destination without extension).
QString partPath(const QString &base, qint64 k);
QString partListPath(const QString &base);
QString checksumFilePath(const QString &base);
QString partEntry(const QString &stem, qint64 k);

// Whether a part-list entry names a file in the part directory itself: not empty, not "." or
// "..", and without a separator or a drive prefix.
bool isBareFileName(const QString &entry, PathStyle style = PathStyle::native());

} // namespace tavrin
