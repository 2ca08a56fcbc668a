// tavrin-bench: runs Tavrin's split and join from the command line against a window without a
// display, for benchmarks and scripted checks.

#include "bytecopier.h"
#include "md5lanes.h"
#include "operations.h"
#include "regionkernels.h"
#include "silentwindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <vector>

using namespace tavrin;

namespace {

int usage()
{
    std::fputs("usage: tavrin-bench split SOURCE DESTINATION "
               "(--parts TEXT | --bytes TEXT | --kilobytes TEXT | --megabytes TEXT) "
               "[--no-checksums] [--recovery PERCENT [--slice-size BYTES] "
               "[--recovery-slices COUNT]]\n"
               "       tavrin-bench join SOURCE TARGET\n"
               "       tavrin-bench kernels   (the speed of each recovery kernel this processor "
               "runs)\n"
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

// Multiplies 32 input regions of 256 KiB into 8 recovery regions with each kernel the processor
// runs, as the recovery files are made, and prints how many input bytes (times the outputs they
// go into) a second each took.
int timeKernels()
{
    using namespace recovery;
    constexpr std::size_t region = 256 * 1024;
    constexpr int inputs = 32;
    constexpr int outputs = 8;
    std::vector<uchar> in(region * inputs);
    std::vector<uchar> out(region * outputs);
    quint32 seed = 1;
    for (uchar &byte : in) {
        seed = seed * 1664525u + 1013904223u;
        byte = uchar(seed >> 24);
    }
    std::vector<RegionMultiplier> factors;
    for (int k = 0; k < inputs * outputs; ++k)
        factors.emplace_back(quint16(0x1234 + 7919 * k));
    for (Kernel kernel :
         {Kernel::Portable, Kernel::Ssse3, Kernel::Avx2, Kernel::Gfni, Kernel::Avx512Gfni}) {
        if (!kernelRuns(kernel))
            continue;
        QElapsedTimer clock;
        clock.start();
        qint64 bytes = 0;
        // A share of 64 KiB of every region at a time, as a thread of the split takes it.
        constexpr std::size_t share = 64 * 1024;
        while (clock.elapsed() < 1000) {
            for (std::size_t at = 0; at < region; at += share) {
                const uchar *src[inputs];
                uchar *dst[outputs];
                for (int s = 0; s < inputs; ++s)
                    src[s] = in.data() + region * std::size_t(s) + at;
                for (int r = 0; r < outputs; ++r)
                    dst[r] = out.data() + region * std::size_t(r) + at;
                multiplyAddMany(kernel, factors.data(), outputs, src, inputs, dst, outputs, share);
            }
            bytes += qint64(region) * inputs * outputs;
        }
        std::printf("%-13s %6.2f GB/s on one thread%s\n", kernelName(kernel),
                    double(bytes) / double(clock.nsecsElapsed()),
                    kernel == bestKernel() ? " (used)" : "");
    }
    // MD5 of sixteen messages of 4 MiB, as the slices' checksums are made, lane by lane.
    constexpr std::size_t message = 4 << 20;
    std::vector<uchar> messages(message * 16, uchar(0x5a));
    for (const auto width :
         {Md5Lanes::Width::Scalar, Md5Lanes::Width::Avx2, Md5Lanes::Width::Avx512}) {
        if (!Md5Lanes::runs(width))
            continue;
        const uchar *data[16];
        for (std::size_t i = 0; i < 16; ++i)
            data[i] = messages.data() + i * message;
        QElapsedTimer clock;
        clock.start();
        Md5Lanes lanes{16, width};
        lanes.update(data, message);
        lanes.finish();
        std::printf("MD5, %2d lanes %6.2f GB/s on one thread%s\n", int(width),
                    double(message * 16) / double(clock.nsecsElapsed()),
                    width == Md5Lanes::widest() ? " (used)" : "");
    }
    return 0;
}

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
    if (args == QStringList{QStringLiteral("kernels")})
        return timeKernels();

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
