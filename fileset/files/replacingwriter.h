#pragma once

#include <QFile>
#include <QString>

namespace tavrin {

// Writes a new content for a file and puts it in place only on commit, so a failure leaves an
// existing file as it was and no partial file behind. Devices and pipes are written directly.
// The new file is readable by its owner alone until it is put in place, and then takes the
// permissions of the file it replaces (or the usual ones for a new file).
class ReplacingWriter
{
public:
    explicit ReplacingWriter(const QString &target);
    ~ReplacingWriter();
    ReplacingWriter(const ReplacingWriter &) = delete;
    ReplacingWriter &operator=(const ReplacingWriter &) = delete;

    void open();
    QFile &file() { return m_file; }
    // True for a device or a pipe, which is written in place.
    bool writesDirectly() const { return m_direct; }
    void commit();
    // Closes and removes the temporary file; the target stays as it was.
    void discard();

private:
    QString m_target;
    QString m_finalPath;
    QFile m_file;
    bool m_direct = false;
};

} // namespace tavrin
