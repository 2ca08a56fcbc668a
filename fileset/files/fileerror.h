#pragma once

#include <QString>

namespace tavrin {

// A failure the user must hear about; the text names the file and the system's reason.
struct FileError
{
    QString message;
};

} // namespace tavrin
