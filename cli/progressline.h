#pragma once

#include <QString>

namespace tavrin {

// What the progress line shows at one moment of an operation.
struct ProgressState
{
    double percent = 0;     // the window's progress bar
    qint64 elapsedMs = 0;   // since the operation started copying
    qint64 bytesDone = -1;  // written so far; -1 when unknown
    qint64 totalBytes = -1; // to be written in all; -1 when unknown
};

// The progress bar of a terminal, one line under 80 characters: per cent, bar, speed and time
// left, e.g. " 42% [############                  ]  118 MiB/s  1:02 left". What cannot be known
// yet is left out or shown as "--:--".
QString progressLine(const ProgressState &state);

} // namespace tavrin
