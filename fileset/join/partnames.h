#pragma once

#include "fileservices.h"
#include "numberedset.h"

#include <QFile>
#include <QString>

#include <optional>

namespace tavrin {

// The names of the parts a join takes, in order, given again for each of its passes: the lines of
// Tavrin's part list, read anew each time so that a list changed meanwhile shows, or the numbers
// of another tool's volumes.
class PartNames
{
public:
    explicit PartNames(const QString &listPath);
    explicit PartNames(const NumberedSet &volumes);

    // The part list, for a set of Tavrin's own; empty for numbered volumes.
    QString listPath() const { return m_volumes ? QString() : m_list.fileName(); }

    // Starts again at the first name; throws FileError when the list cannot be opened.
    void rewind();
    // The next name, or nothing after the last; throws FileError when the list cannot be read.
    std::optional<QString> next();
    void close();

private:
    QFile m_list;
    std::optional<LineReader> m_reader;
    std::optional<NumberedSet> m_volumes;
    qint64 m_number = 0;
};

} // namespace tavrin
