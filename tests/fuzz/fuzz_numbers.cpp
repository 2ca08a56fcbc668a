// Fuzzes the lenient number reading of the number boxes.

#include "numbers.h"

#include <QString>

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const double value = tavrin::readNumber(text);
    if (std::isnan(value))
        std::abort();
    // Blanks, tabs and line feeds never change the number.
    QString spaced;
    for (const QChar c : text)
        spaced += c == u'\r' ? QString(c) : QString(c) + u' ';
    const double again = tavrin::readNumber(spaced);
    if (!(again == value || (std::isinf(value) && std::isinf(again))))
        std::abort();
    return 0;
}
