#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

namespace velmor {

// Windows-1252, the code page of the emitted modules. Returns -1 for a character the code
// page cannot hold (including the five positions it leaves undefined).
int cp1252Byte(char16_t c);
inline bool inCp1252(char16_t c) {
    return cp1252Byte(c) >= 0;
}
// Encodes, appending to out; a character outside the code page becomes '?' (callers keep
// such characters out).
void appendCp1252(QByteArray& out, QStringView text);
// The same, written to out, which has room for text.size() bytes.
void encodeCp1252(QStringView text, char* out);

}  // namespace velmor
