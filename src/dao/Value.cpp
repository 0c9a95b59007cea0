#include "dao/Value.h"

namespace dao {

namespace {
__extension__ typedef unsigned __int128 u128;

u128 mantissa(const Decimal& d) {
    return (u128(d.hi) << 64) | (u128(d.mid) << 32) | u128(d.lo);
}
}  // namespace

QString Decimal::toString() const {
    u128 m = mantissa(*this);
    char digits[40];
    int n = 0;
    do {
        digits[n++] = char('0' + int(m % 10));
        m /= 10;
    } while (m != 0);
    while (n <= scale)
        digits[n++] = '0';
    QString out;
    out.reserve(n + 2);
    if (negative)
        out += u'-';
    for (int i = n - 1; i >= 0; --i) {
        out += QChar(digits[i]);
        if (i == scale && scale > 0)
            out += u'.';
    }
    return out;
}

bool Decimal::fromString(const QString& text, Decimal* out) {
    Decimal d;
    int i = 0;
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

}  // namespace dao
