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

}  // namespace dao
