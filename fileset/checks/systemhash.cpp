#include "systemhash.h"

#include "fileservices.h"

namespace tavrin {

void SystemHash::fail(const QString &reason) const
{
    throw FileError{QStringLiteral("Cannot compute %1 checksum: %2.")
                        .arg(m_algorithm == Algorithm::Sha256 ? QStringLiteral("a SHA-256")
                                                              : QStringLiteral("an MD5"),
                             reason)};
}

} // namespace tavrin
