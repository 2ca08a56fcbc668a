// Fuzzes the PAR2 reader: whatever the bytes, reading them either refuses with a message or
// gives a set whose every count, name and offset is within bounds.

#include "fileerror.h"
#include "par2reader.h"

#include <QSet>

#include <cstdlib>
#include <cstring>

namespace {

class MemorySource final : public tavrin::recovery::PacketSource
{
public:
    MemorySource(const char *data, qint64 size)
        : m_data(data)
        , m_size(size)
    {
    }
    qint64 size() const override { return m_size; }
    qint64 readAt(qint64 offset, char *data, qint64 size) const override
    {
        if (offset < 0 || size < 0)
            std::abort();
        const qint64 n = qBound<qint64>(0, m_size - offset, size);
        if (n > 0)
            std::memcpy(data, m_data + offset, size_t(n));
        return n;
    }
    QString name() const override { return QStringLiteral("fuzz.par2"); }

private:
    const char *m_data;
    qint64 m_size;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace tavrin::recovery;
    const MemorySource source(reinterpret_cast<const char *>(data), qint64(size));
    Par2Reader reader;
    reader.read(source, 0);
    Par2Set set;
    try {
        set = reader.result();
    } catch (const tavrin::FileError &error) {
        if (error.message.isEmpty())
            std::abort();
        return 0;
    }
    if (set.sliceSize == 0 || set.sliceSize % 4 != 0 || set.files.isEmpty() ||
        set.sliceCount > 32768 || set.firstSlice.size() != set.files.size())
        std::abort();
    int slices = 0;
    QSet<QString> names;
    for (int f = 0; f < set.files.size(); ++f) {
        const par2::FileEntry &file = set.files[f];
        if (set.firstSlice[f] != slices || !isPlainFileName(file.name) || names.contains(file.name) ||
            quint64(file.slices.size()) != par2::sliceCountOf(file.length, set.sliceSize))
            std::abort();
        names.insert(file.name);
        slices += int(file.slices.size());
    }
    if (slices != set.sliceCount)
        std::abort();
    QSet<quint32> exponents;
    for (const RecoverySliceRef &ref : set.recovery) {
        if (ref.source != 0 || ref.exponent >= 65535 || exponents.contains(ref.exponent) ||
            ref.offset < 0 || quint64(ref.offset) + set.sliceSize > quint64(size))
            std::abort();
        exponents.insert(ref.exponent);
    }
    return 0;
}
