#pragma once

#include <QStringView>

namespace tavrin {

// Reads the number at the start of a text the way the number boxes are read: blanks, tabs and line
// feeds are ignored anywhere; an optional sign, digits, a decimal point and an exponent are taken
// up to the first character that cannot continue the number; "." is the decimal separator in
// every locale; "&H" and "&O" start a hexadecimal or octal integer. A text without a number
// reads as 0. Never fails; numbers too large for a double read as infinity.
double readNumber(QStringView text);

} // namespace tavrin
