#pragma once

#include <QFile>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

// Makes what an operation wrote durable on the device before it says "Complete": each file's
// data (fdatasync, FlushFileBuffers) and the entries of the folders it created or renamed files
// in. The syncs run on a thread of their own, in the order asked, while the operation goes on
// writing: each part is synced while the next is copied, so the wait at the end is short. A sync
// can take minutes on a slow stick; the operation's thread waits for them only in finish(), and
// keeps its window responsive meanwhile.
class FileSyncer
{
public:
    // Files that may wait for their sync at once: past that, syncData() waits as finish() does.
    static constexpr size_t maxWaiting = 256;

    // `whileWaiting` runs every few milliseconds while finish() or syncData() waits; it may
    // throw to stop.
    explicit FileSyncer(std::function<void()> whileWaiting = {});
    // Stopped early, a sync under way goes on to its end without anyone waiting; those not
    // begun are dropped.
    ~FileSyncer();
    FileSyncer(const FileSyncer &) = delete;
    FileSyncer &operator=(const FileSyncer &) = delete;

    // Syncs the data of the open file; the caller may close the file at once. Messages name it
    // as `name` when given (the target a temporary file stands for).
    void syncData(const QFile &file, const QString &name = QString());
    void syncFolder(const QString &folder);
    // Waits until every sync asked for is done; throws FileError naming the first file or
    // folder that could not be synced, and the system's reason.
    void finish();

    // For tests: a function that, given the name of a file or folder about to be synced,
    // gives a reason to fail its sync, or nothing to sync it. Empty: no failures.
    using Fault = std::function<std::optional<QString>(const QString &name)>;
    static void setFaultForTests(Fault fault);

private:
    struct Shared;
    void enqueue(const QString &name, qintptr handle);

    std::function<void()> m_whileWaiting;
    std::shared_ptr<Shared> m_shared;
};

} // namespace tavrin
