#include "terminal.h"

#include <QDir>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace tavrin::terminal {

namespace {} // namespace

bool isTerminal(std::FILE *stream)
{
    return ::isatty(fileno(stream)) == 1;
}

void write(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

QString absolutePath(const QString &path)
{
    const QString current = QDir::currentPath();
    if (QDir::isAbsolutePath(path) || current.isEmpty())
        return path;
    return current.endsWith(u'/') ? current + path : current + u'/' + path;
}

namespace {

// A count of /proc/self/io: "rchar:" or "wchar:".
qint64 ioCount(const char *key)
{
    const int fd = ::open("/proc/self/io", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[1024];
    const ssize_t length = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (length <= 0)
        return -1;
    text[length] = '\0';
    const char *line = std::strstr(text, key);
    return line ? std::strtoll(line + std::strlen(key), nullptr, 10) : -1;
}

} // namespace

qint64 bytesWritten()
{
    return ioCount("wchar:");
}

qint64 bytesRead()
{
    return ioCount("rchar:");
}

} // namespace tavrin::terminal
