#pragma once

#include <QString>

#include <cstdio>

// What the command-line program needs of the system it runs on; terminal_unix.cpp and
// terminal_win.cpp implement it.
namespace tavrin::terminal {

// Whether the stream is an interactive terminal (a console window on Windows).
bool isTerminal(std::FILE *stream);

// Writes the text as it is, without adding a line end, in the encoding the reader expects: the
// console's own characters for a Windows console, the system's 8-bit encoding otherwise.
void write(std::FILE *stream, const QString &text);

// A path given on the command line, made absolute against the current folder without resolving
// links or "..", which the system resolves as it opens the file.
QString absolutePath(const QString &path);

// The bytes this process has written so far (to files and pipes, by every thread), or -1 when
// the system does not count them.
qint64 bytesWritten();
// The bytes it has read so far, the same way.
qint64 bytesRead();

} // namespace tavrin::terminal
