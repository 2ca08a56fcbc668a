// tavrin-bench: runs Tavrin's split and join from the command line against a window without a
// display, for benchmarks and scripted checks.

#include "bytecopier.h"
#include "operations.h"
#include "silentwindow.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <optional>

using namespace tavrin;

namespace {

int usage()
{
    std::fputs("usage: tavrin-bench split SOURCE DESTINATION "
               "(--parts TEXT | --bytes TEXT | --kilobytes TEXT | --megabytes TEXT) "
               "[--no-checksums] [--recovery PERCENT [--slice-size BYTES] "
               "[--recovery-slices COUNT]]\n"
               "       tavrin-bench join SOURCE TARGET\n"
               "options: --read-write    copy with the read/write loop only\n"
               "         --no-checksums  write no checksum file (and keep the kernel's copy)\n"
               "         --recovery PERCENT  write PAR2 recovery files for PERCENT of the data\n"
               "         --slice-size BYTES, --recovery-slices COUNT  their slices' size (a "
               "multiple of 4) and count,\n"
               "                             as par2 create -s BYTES -c COUNT\n",
               stderr);
    return 2;
}

struct SizeFlag
{
    const char *name;
    Control option;
    Control box;
};

constexpr SizeFlag sizeFlags[] = {
    {"--parts", Control::OptFile, Control::txtFileNo},
    {"--bytes", Control::Optbytes, Control::txtfilesize},
    {"--kilobytes", Control::optkb, Control::txtkilobytes},
    {"--megabytes", Control::optmb, Control::txtmegabytes},
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.removeAll(QStringLiteral("--read-write")) > 0)
        ByteCopier::setMethod(ByteCopier::Method::ReadWrite);
    const bool noChecksums = args.removeAll(QStringLiteral("--no-checksums")) > 0;
    // A number option's value, removed from the arguments; `fallback` when it is not given,
    // nothing when its value is not a number from `least` to `most`.
    const auto numberOption = [&args](const char *name, qint64 least, qint64 most,
                                      qint64 fallback) -> std::optional<qint64> {
        const qsizetype at = args.indexOf(QLatin1String(name));
        if (at < 0)
            return fallback;
        bool ok = false;
        const qint64 value = at + 1 < args.size() ? args[at + 1].toLongLong(&ok) : 0;
        if (!ok || value < least || value > most)
            return std::nullopt;
        args.remove(at, 2);
        return value;
    };
    const auto recoveryPercent = numberOption("--recovery", 0, 100, 0);
    const auto sliceSize = numberOption("--slice-size", 4, qint64(1) << 40, 0);
    const auto slices = numberOption("--recovery-slices", 1, 32768, 0);
    if (!recoveryPercent || !sliceSize || !slices || *sliceSize % 4 != 0 ||
        ((*sliceSize != 0 || *slices != 0) && *recoveryPercent == 0))
        return usage();
    if (args.isEmpty())
        return usage();

    catchStopRequests();
    SilentWindow window;
    FileSetOperations operations(window);
    const QString command = args.takeFirst();
    Outcome outcome;
    if (command == u"split") {
        const SizeFlag *chosen = nullptr;
        QStringList paths;
        for (qsizetype i = 0; i < args.size(); ++i) {
            const SizeFlag *flag = nullptr;
            for (const SizeFlag &f : sizeFlags) {
                if (args[i] == QLatin1String(f.name))
                    flag = &f;
            }
            if (!flag) {
                paths << args[i];
                continue;
            }
            if (chosen || i + 1 >= args.size())
                return usage();
            chosen = flag;
            window.setText(flag->box, args[++i]);
        }
        if (!chosen || paths.size() != 2)
            return usage();
        window.setOption(chosen->option);
        window.setText(Control::txtSrc, paths[0]);
        window.setText(Control::txtDest, paths[1]);
        operations.writeChecksums = !noChecksums;
        operations.recoveryPercent = int(*recoveryPercent);
        operations.recoverySliceSize = *sliceSize;
        operations.recoverySlices = int(*slices);
        outcome = operations.split();
    } else if (command == u"join") {
        if (args.size() != 2 || noChecksums || *recoveryPercent != 0 || *sliceSize != 0 ||
            *slices != 0)
            return usage();
        window.setText(Control::txtSrc, args[0]);
        window.setText(Control::txtDest, args[1]);
        outcome = operations.join();
    } else {
        return usage();
    }
    std::printf("progress: %s\n",
                QString::number(double(window.progress()), 'g', 16).toLocal8Bit().constData());
    return outcome == Outcome::Completed ? 0 : 1;
}
