#include "numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace tavrin {

namespace {

bool isIgnored(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

// Hands out the characters of the text with the ignored ones skipped.
class Cursor
{
public:
    explicit Cursor(QStringView text)
        : m_text(text)
    {
        skip();
    }
    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_text[m_pos]; }
    void next()
    {
        ++m_pos;
        skip();
    }

private:
    void skip()
    {
        while (m_pos < m_text.size() && isIgnored(m_text[m_pos]))
            ++m_pos;
    }
    QStringView m_text;
    qsizetype m_pos = 0;
};

int digitValue(QChar c, int base)
{
    int value = -1;
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        value = u - u'0';
    else if (u >= u'a' && u <= u'f')
        value = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        value = u - u'A' + 10;
    return value < base ? value : -1;
}

double readPrefixedInteger(Cursor &cursor, int base)
{
    double value = 0;
    for (int digit; (digit = digitValue(cursor.peek(), base)) >= 0; cursor.next())
        value = value * base + digit;
    return value;
}

bool isDecimalDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

} // namespace

double readNumber(QStringView text)
{
    Cursor cursor(text);

    if (cursor.peek() == u'&') {
        cursor.next();
        const QChar kind = cursor.peek().toUpper();
        if (kind == u'H' || kind == u'O') {
            cursor.next();
            return readPrefixedInteger(cursor, kind == u'H' ? 16 : 8);
        }
        return 0;
    }

    bool negative = false;
    if (cursor.peek() == u'+' || cursor.peek() == u'-') {
        negative = cursor.peek() == u'-';
        cursor.next();
    }

    // The mantissa's digits, without the point, and where the point stood among them.
    std::string digits;
    qsizetype pointAt = -1;
    for (;; cursor.next()) {
        const QChar c = cursor.peek();
        if (isDecimalDigit(c))
            digits += char(c.unicode());
        else if (c == u'.' && pointAt < 0)
            pointAt = qsizetype(digits.size());
        else
            break;
    }
    if (digits.empty())
        return 0;

    long long exponent = 0;
    const QChar e = cursor.peek().toUpper();
    if (e == u'E' || e == u'D') {
        cursor.next();
        bool negativeExponent = false;
        if (cursor.peek() == u'+' || cursor.peek() == u'-') {
            negativeExponent = cursor.peek() == u'-';
            cursor.next();
        }
        // Saturate: anything this far out is already beyond a double either way.
        for (; isDecimalDigit(cursor.peek()); cursor.next())
            exponent = std::min(exponent * 10 + (cursor.peek().unicode() - u'0'), 100000000LL);
        if (negativeExponent)
            exponent = -exponent;
    }

    const qsizetype intDigits = pointAt < 0 ? qsizetype(digits.size()) : pointAt;
    std::string number = digits.substr(0, size_t(intDigits));
    if (number.empty())
        number = "0";
    if (size_t(intDigits) < digits.size())
        number += '.' + digits.substr(size_t(intDigits));
    number += 'e' + std::to_string(exponent);

    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    Q_UNUSED(end);
    if (error == std::errc::result_out_of_range) {
        // Overflow or underflow: tell them apart by the decimal magnitude of the first non-zero
        // digit.
        const size_t firstNonZero = digits.find_first_not_of('0');
        const long long magnitude = (long long)intDigits - (long long)firstNonZero + exponent;
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

} // namespace tavrin
