#include "partsize.h"

#include <limits>

namespace tavrin {

namespace {

// Far beyond any file, and small enough that a count of bytes stays exact in a double.
constexpr qint64 largestSize = qint64(1) << 53;

struct Unit
{
    const char *name;
    int shift;
};

constexpr Unit units[] = {
    {"", 0},     {"b", 0},  {"k", 10},   {"kib", 10}, {"m", 20},
    {"mib", 20}, {"g", 30}, {"gib", 30}, {"t", 40},   {"tib", 40},
};

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

PartSize readPartSize(const QString &text, SizeWordLookup words)
{
    const auto refuse = [&text](const QString &why) {
        return PartSize{0, QStringLiteral("invalid size '%1': %2").arg(text, why)};
    };
    if (text.startsWith(u'-'))
        return refuse(QStringLiteral("a size cannot be negative"));

    qsizetype i = 0;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    const QStringView whole = QStringView(text).left(i);
    QStringView fraction;
    if (i < text.size() && text[i] == u'.') {
        const qsizetype start = ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        fraction = QStringView(text).mid(start, i - start);
    }
    if (whole.isEmpty() && fraction.isEmpty()) {
        if (words && !text.isEmpty()) {
            if (const std::optional<qint64> bytes = words(text.toLower()))
                return PartSize{*bytes, {}};
        }
        return refuse(QStringLiteral("not a number of bytes"));
    }

    const QString unitName = text.mid(i).toLower();
    const Unit *unit = nullptr;
    for (const Unit &u : units) {
        if (unitName == QLatin1String(u.name))
            unit = &u;
    }
    if (!unit) {
        if (unitName == u"kb" || unitName == u"mb" || unitName == u"gb" || unitName == u"tb")
            return refuse(QStringLiteral("write %1%2 or %1%2iB; %3 means powers of 1000 to "
                                         "some programs and of 1024 to others")
                              .arg(text.left(i), text.mid(i, 1).toUpper(), text.mid(i)));
        return refuse(QStringLiteral("unknown unit '%1' (use B, K, M, G or T)").arg(text.mid(i)));
    }

    // The whole bytes of the fraction, exactly: the fraction's digits times the unit, carried
    // from the last digit to the first, leave the whole part as the final carry.
    const qint64 unitBytes = qint64(1) << unit->shift;
    qint64 carry = 0;
    for (qsizetype k = fraction.size() - 1; k >= 0; --k)
        carry = ((fraction[k].unicode() - u'0') * unitBytes + carry) / 10;

    qint64 bytes = 0;
    for (const QChar digit : whole) {
        bytes = bytes * 10 + (digit.unicode() - u'0');
        if (bytes > largestSize)
            return refuse(QStringLiteral("too large"));
    }
    if (bytes > (largestSize - carry) >> unit->shift)
        return refuse(QStringLiteral("too large"));
    bytes = (bytes << unit->shift) + carry;
    if (bytes < 1)
        return refuse(QStringLiteral("a part must hold at least 1 byte"));
    return PartSize{bytes, {}};
}

} // namespace tavrin
