#pragma once

#include <QFile>
#include <QString>

namespace tavrin {

class FileSyncer;

// Writes a new content for a file and puts it in place only on commit, so a failure leaves an
// existing file as it was and no partial file behind. Devices and pipes are written directly.
//
// The new content goes into a temporary file beside the target, named after the target in a
// few bytes whatever the target's length (".tavrin-<16 hex>.tmp"), readable by its owner alone
// until it is put in place, and held for the whole run: a second run writing the same target
// finds it held and is refused, and a temporary file that no run holds is what a killed run
// left, which the next run into that target takes over.
class ReplacingWriter
{
public:
    explicit ReplacingWriter(const QString &target);
    ~ReplacingWriter();
    ReplacingWriter(const ReplacingWriter &) = delete;
    ReplacingWriter &operator=(const ReplacingWriter &) = delete;

    // Opens the temporary file; false when another run is writing the same target. Throws
    // FileError when it cannot be made.
    [[nodiscard]] bool tryOpen();
    // The same, with another run's hold a failure too.
    void open();
    QFile &file() { return m_file; }
    // True for a device or a pipe, which is written in place.
    bool writesDirectly() const { return m_direct; }
    // Makes the new content durable, puts it in place with the permissions (and, where the
    // process may, the owner) of the file it replaces, and makes the rename durable: through
    // `syncer`, whose waits keep the caller's window responsive, or on a syncer of its own.
    void commit(FileSyncer *syncer = nullptr);
    // Closes and removes the temporary file; the target stays as it was.
    void discard();

    // The temporary file's name for a target's file name, in the target's folder.
    static QString temporaryName(const QString &targetFileName);

private:
    QString m_target;
    QString m_finalPath;
    QFile m_file;
    bool m_direct = false;
};

} // namespace tavrin
