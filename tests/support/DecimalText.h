#pragma once

// Decimal values from their text, for writing the expected values of tests.

#include "dao/Value.h"

#include <QString>

namespace velmor::test {

// Parses "[-|+]digits[.digits]"; false when it does not fit 96 bits and scale 28.
inline bool decimalFromString(const QString& text, dao::Decimal* out) {
    __extension__ typedef unsigned __int128 u128;
    dao::Decimal d;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        d.negative = text[i] == u'-';
        ++i;
    }
    u128 m = 0;
    const u128 limit = (u128(1) << 96) - 1;
    bool seenDot = false, seenDigit = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'.' && !seenDot) {
            seenDot = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return false;
        seenDigit = true;
        m = m * 10 + u128(c.unicode() - u'0');
        if (m > limit)
            return false;
        if (seenDot && ++d.scale > 28)
            return false;
    }
    if (!seenDigit)
        return false;
    d.lo = uint32_t(m);
    d.mid = uint32_t(m >> 32);
    d.hi = uint32_t(m >> 64);
    *out = d;
    return true;
}

}  // namespace velmor::test
