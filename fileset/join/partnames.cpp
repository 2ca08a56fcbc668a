#include "partnames.h"

namespace tavrin {

PartNames::PartNames(const QString &listPath)
    : m_list(listPath)
{}

PartNames::PartNames(const NumberedSet &volumes)
    : m_volumes(volumes)
{}

void PartNames::rewind()
{
    if (m_volumes) {
        m_number = m_volumes->first();
        return;
    }
    m_reader.reset();
    m_list.close();
    openForReading(m_list);
    m_reader.emplace(m_list);
}

std::optional<QString> PartNames::next()
{
    if (m_volumes) {
        if (m_number > m_volumes->last())
            return std::nullopt;
        return m_volumes->partName(m_number++);
    }
    if (!m_reader || m_reader->atEnd())
        return std::nullopt;
    return m_reader->readLine();
}

void PartNames::close()
{
    m_reader.reset();
    m_list.close();
}

} // namespace tavrin
