#include "lines.h"

#include "fileservices.h"

#include <algorithm>

namespace tavrin {

namespace {

constexpr qsizetype readChunk = 64 * 1024;
// No part list holds a line this long; a longer one means the file is something else, and
// reading it whole would cost memory without end.
constexpr qsizetype maxLineLength = 1024 * 1024;

} // namespace

LineReader::LineReader(QIODevice &device)
    : m_device(device)
{}

bool LineReader::fill()
{
    if (m_eof)
        return false;
    m_buffer.resize(readChunk);
    const qint64 got = m_device.read(m_buffer.data(), readChunk);
    if (got < 0) {
        const auto *file = qobject_cast<const QFile *>(&m_device);
        throw FileError{
            QStringLiteral("Cannot read %1: %2.")
                .arg(file ? displayName(file->fileName()) : QString(), m_device.errorString())};
    }
    m_buffer.resize(got);
    m_pos = 0;
    m_eof = got == 0;
    return !m_eof;
}

bool LineReader::atEnd()
{
    return m_pos >= m_buffer.size() && !fill();
}

QByteArray LineReader::readLineBytes()
{
    QByteArray line;
    while (!atEnd()) {
        const char *const begin = m_buffer.constData();
        const char *const stop = begin + m_buffer.size();
        const char *const found =
            std::find_if(begin + m_pos, stop, [](char c) { return c == '\r' || c == '\n'; });
        const qsizetype end = found - begin;
        const bool ended = found != stop;
        line.append(begin + m_pos, end - m_pos);
        m_pos = end;
        if (line.size() > maxLineLength) {
            const auto *file = qobject_cast<const QFile *>(&m_device);
            throw FileError{QStringLiteral("Cannot read %1: it holds a line of more than %2 "
                                           "bytes, so it is not a list of file names.")
                                .arg(file ? displayName(file->fileName()) : QString())
                                .arg(maxLineLength)};
        }
        if (ended) {
            const bool cr = m_buffer[m_pos] == '\r';
            ++m_pos;
            if (cr && !atEnd() && m_buffer[m_pos] == '\n')
                ++m_pos;
            break;
        }
    }
    return line;
}

QString LineReader::readLine()
{
    // A line that lies whole in the buffer, as nearly all do, is decoded from there.
    if (!atEnd()) {
        const char *const begin = m_buffer.constData();
        const char *const stop = begin + m_buffer.size();
        const char *const found =
            std::find_if(begin + m_pos, stop, [](char c) { return c == '\r' || c == '\n'; });
        const qsizetype end = found - begin;
        // Past a CR, the next byte must be in the buffer too, to tell whether an LF follows.
        if (found != stop && (*found == '\n' || end + 1 < m_buffer.size())) {
            QString line =
                QString::fromLocal8Bit(QByteArrayView(m_buffer).sliced(m_pos, end - m_pos));
            m_pos = *found == '\r' && m_buffer[end + 1] == '\n' ? end + 2 : end + 1;
            return line;
        }
    }
    return QString::fromLocal8Bit(readLineBytes());
}

QByteArray textLine(const QString &text)
{
    return text.toLocal8Bit() + "\r\n";
}

bool fitsTextEncoding(const QString &text)
{
    // Windows writes what its ANSI code page lacks as "?" or as a look-alike ("a" for "ā");
    // either way the text does not come back.
    return QString::fromLocal8Bit(text.toLocal8Bit()) == text;
}

void LineAppender::append(const QByteArray &line)
{
    if (m_file.write(line) != line.size()) {
        const QString reason = m_file.errorString();
        m_file.resize(m_size);
        throw FileError{
            QStringLiteral("Cannot write %1: %2.")
                .arg(displayName(m_name.isEmpty() ? m_file.fileName() : m_name), clause(reason))};
    }
    m_size += line.size();
    m_lastLength = line.size();
    ++m_lines;
}

void LineAppender::takeBackLast()
{
    if (m_lines == 0 || !m_file.resize(m_size - m_lastLength))
        return;
    m_size -= m_lastLength;
    m_lastLength = 0;
    --m_lines;
}

} // namespace tavrin
