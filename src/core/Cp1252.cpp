#include "core/Cp1252.h"

namespace velmor {

namespace {
// Unicode for bytes 0x80..0x9F; 0 where the code page defines nothing.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};
}  // namespace

int cp1252Byte(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] != 0 && kHigh[i] == c)
            return 0x80 + i;
    }
    return -1;
}

void encodeCp1252(QStringView text, char* out) {
    const qsizetype n = text.size();
    const char16_t* s = text.utf16();
    // ASCII and Latin-1 letters are their own bytes: this loop (vectorised by the compiler)
    // copies them and notes whether any other character needs the lookup below.
    unsigned lookup = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        out[i] = char(c);
        lookup |= unsigned(c > 0xFF) | unsigned((c & 0xFFE0) == 0x80);
    }
    if (!lookup)
        return;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c >= 0x80 && (c < 0xA0 || c > 0xFF)) {
            const int b = cp1252Byte(c);
            out[i] = char(b < 0 ? '?' : b);
        }
    }
}

void appendCp1252(QByteArray& out, QStringView text) {
    const qsizetype at = out.size();
    out.resize(at + text.size());
    encodeCp1252(text, out.data() + at);
}

}  // namespace velmor
