#pragma once

// Windows-1252 as the tests read it: through Qt's codec (ICU), not through the product's own
// table, so that a fault in that table shows in every test that reads a module back.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

namespace velmor::test {

// The five bytes Windows-1252 leaves undefined. ICU passes them through as the C1 controls
// U+0081..., glibc's iconv refuses them; a module must not hold them at all.
inline bool undefinedInCp1252(unsigned char b) {
    return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

// Decodes; an undefined byte fails the calling test.
inline QString decodeCp1252(const QByteArray& bytes) {
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (undefinedInCp1252(static_cast<unsigned char>(bytes[i]))) {
            ADD_FAILURE() << "byte " << i << " (0x" << std::hex
                          << int(static_cast<unsigned char>(bytes[i]))
                          << ") is undefined in Windows-1252";
            break;
        }
    }
    QStringDecoder decoder("windows-1252");
    EXPECT_TRUE(decoder.isValid()) << "Qt has no Windows-1252 codec here";
    const QString text = decoder.decode(bytes);
    EXPECT_FALSE(decoder.hasError());
    return text;
}

// Encodes; a character outside the code page fails the calling test.
inline QByteArray encodeCp1252(const QString& text) {
    QStringEncoder encoder("windows-1252");
    EXPECT_TRUE(encoder.isValid()) << "Qt has no Windows-1252 codec here";
    const QByteArray bytes = encoder.encode(text);
    EXPECT_FALSE(encoder.hasError()) << text.toStdString() << " is not all Windows-1252";
    return bytes;
}

}  // namespace velmor::test
