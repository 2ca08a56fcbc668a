#include "terminal.h"

#include <QDir>
#include <QFileInfo>

#include <io.h>
#include <qt_windows.h>

namespace tavrin::terminal {

namespace {

HANDLE handleOf(std::FILE *stream)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

} // namespace

bool isTerminal(std::FILE *stream)
{
    DWORD mode = 0;
    return GetConsoleMode(handleOf(stream), &mode) != 0;
}

void write(std::FILE *stream, const QString &text)
{
    std::fflush(stream);
    DWORD mode = 0;
    const HANDLE handle = handleOf(stream);
    if (GetConsoleMode(handle, &mode)) {
        // The console shows every character of a file name this way, whatever its code page.
        DWORD written = 0;
        WriteConsoleW(handle, reinterpret_cast<const wchar_t *>(text.utf16()), DWORD(text.size()),
                      &written, nullptr);
        return;
    }
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

QString absolutePath(const QString &path)
{
    // Windows itself takes "..", a drive's own current folder ("C:movie.avi") and the current
    // drive's root ("\movie.avi") apart by their text, as QFileInfo does.
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

qint64 bytesWritten()
{
    IO_COUNTERS counters = {};
    if (!GetProcessIoCounters(GetCurrentProcess(), &counters))
        return -1;
    return qint64(counters.WriteTransferCount);
}

qint64 bytesRead()
{
    IO_COUNTERS counters = {};
    if (!GetProcessIoCounters(GetCurrentProcess(), &counters))
        return -1;
    return qint64(counters.ReadTransferCount);
}

} // namespace tavrin::terminal
