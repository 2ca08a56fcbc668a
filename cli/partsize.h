#pragma once

#include <QString>

#include <optional>

namespace tavrin {

// Looks a named part size up ("fat32", given in lower case): its bytes, or nothing when the word
// names none.
using SizeWordLookup = std::optional<qint64> (*)(const QString &word);

// A part size as the command line gives it, or why it cannot be one.
struct PartSize
{
    qint64 bytes = 0;
    QString error; // empty when bytes holds the size
};

// Reads a part size: a number with an optional unit, B for bytes or K, M, G, T for 1024,
// 1024², 1024³, 1024⁴ bytes (also KiB, MiB, GiB, TiB; any case), or a word of the lookup. A
// fraction is allowed ("1.5G") and the bytes are rounded down, so no part is larger than asked.
// Sizes below one byte, signs, exponents and units such as "MB" that other programs read as
// powers of 1000 are refused.
PartSize readPartSize(const QString &text, SizeWordLookup words = nullptr);

} // namespace tavrin
