#include "progressline.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

constexpr int barCells = 30;
// The time left is guessed from what was done; before this, it would be a wild guess.
constexpr qint64 firstEstimateMs = 1000;

QString speedText(double bytesPerSecond)
{
    static const char *const units[] = {"B/s", "KiB/s", "MiB/s", "GiB/s", "TiB/s"};
    int unit = 0;
    while (bytesPerSecond >= 1024 && unit < 4) {
        bytesPerSecond /= 1024;
        ++unit;
    }
    // Three figures at most: "1.23", "12.3", "123".
    const int decimals = unit == 0 || bytesPerSecond >= 100 ? 0 : bytesPerSecond >= 10 ? 1 : 2;
    return QString::number(bytesPerSecond, 'f', decimals) + u' ' + QLatin1String(units[unit]);
}

QString durationText(qint64 seconds)
{
    const qint64 hours = seconds / 3600;
    const QString minutesAndSeconds =
        QStringLiteral("%1:%2")
            .arg(hours > 0 ? (seconds / 60) % 60 : seconds / 60, hours > 0 ? 2 : 1, 10, QChar(u'0'))
            .arg(seconds % 60, 2, 10, QChar(u'0'));
    return hours > 0 ? QString::number(hours) + u':' + minutesAndSeconds : minutesAndSeconds;
}

} // namespace

QString progressLine(const ProgressState &state)
{
    const bool bytesKnown = state.bytesDone >= 0;
    const bool totalKnown = state.totalBytes > 0;
    // The share done: from the bytes when both counts are known, which moves while one long
    // part is copied; the window's bar moves part by part.
    const double share = std::max(
        state.percent / 100.0,
        bytesKnown && totalKnown ? double(state.bytesDone) / double(state.totalBytes) : 0.0);
    // The window's bar adds its steps in single precision: a whole set may end a hair under 100.
    const int percent = std::clamp(int(std::floor(share * 100 + 0.01)), 0, 100);
    const int filled = percent * barCells / 100;
    QString line = QStringLiteral("%1% [").arg(percent, 3) + QString(filled, u'#') +
                   QString(barCells - filled, u' ') + u']';

    if (state.elapsedMs > 0 && (bytesKnown || totalKnown)) {
        const double done =
            bytesKnown ? double(state.bytesDone) : double(state.totalBytes) * std::min(share, 1.0);
        line += QStringLiteral("  %1").arg(speedText(done * 1000 / double(state.elapsedMs)), 10);
    }

    QString left = QStringLiteral("--:--");
    if (percent == 100)
        left = durationText(0);
    else if (share > 0 && state.elapsedMs >= firstEstimateMs)
        left =
            durationText(qint64(std::ceil(double(state.elapsedMs) * (1 - share) / share / 1000.0)));
    return line + QStringLiteral("  ") + left + QStringLiteral(" left");
}

} // namespace tavrin
