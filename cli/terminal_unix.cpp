#include "terminal.h"

#include <QDir>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace tavrin::terminal {

namespace {

volatile std::sig_atomic_t interrupted = 0;

constexpr int interruptSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Which of them are caught; the others were ignored by whoever started the program.
bool caught[std::size(interruptSignals)] = {};

extern "C" void onInterrupt(int)
{
    interrupted = 1;
    // The next one ends the program at once (sigaction is async-signal-safe).
    struct sigaction fallBack = {};
    fallBack.sa_handler = SIG_DFL;
    for (size_t i = 0; i < std::size(interruptSignals); ++i) {
        if (caught[i])
            sigaction(interruptSignals[i], &fallBack, nullptr);
    }
}

} // namespace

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

void catchInterrupts()
{
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal : interruptSignals)
        sigaddset(&action.sa_mask, signal);
    // Files are written through to the end, not cut short by the signal.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(interruptSignals); ++i) {
        struct sigaction before = {};
        // A signal ignored by whoever started us (nohup, a background job) stays ignored.
        if (sigaction(interruptSignals[i], nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        caught[i] = true;
        sigaction(interruptSignals[i], &action, nullptr);
    }
}

bool interruptRequested()
{
    return interrupted != 0;
}

void cleanUpDone()
{}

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
