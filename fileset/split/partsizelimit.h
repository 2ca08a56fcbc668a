#pragma once

#include "filesystemlimits.h"

#include <QString>

namespace tavrin {

// Why a split into parts of `partSize` bytes is refused on that file system: it names the file
// system, its limit and the largest part size that fits (with its preset, when one has it).
QString partTooLargeMessage(const FileSystemLimit &fileSystem, qint64 partSize);

} // namespace tavrin
