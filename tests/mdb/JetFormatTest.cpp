#include "dao/mdb/JetFormat.h"

#include "MdbTestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QUuid>

using namespace dao;
using namespace dao::mdb;

namespace {

QByteArray le16(uint16_t v) {
    QByteArray b;
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
    return b;
}
QByteArray le32(uint32_t v) {
    return le16(uint16_t(v & 0xFFFF)) + le16(uint16_t(v >> 16));
}
QByteArray utf16(const QString& s) {
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

// Builds an MR2 blob the way Access lays it out: the name list, then one block per object.
struct Blob {
    QStringList names;
    QByteArray blocks;

    int nameIndex(const QString& n) {
        if (!names.contains(n))
            names << n;
        return int(names.indexOf(n));
    }
    struct Entry {
        QString name;
        uint8_t type;
        QByteArray value;
    };
    void block(uint16_t kind, const QString& owner, const std::vector<Entry>& entries) {
        QByteArray body =
            le32(uint32_t(6 + owner.size() * 2)) + le16(uint16_t(owner.size() * 2)) + utf16(owner);
        for (const Entry& e : entries) {
            const int index = nameIndex(e.name);
            body += le16(uint16_t(8 + e.value.size())) + char(0) + char(e.type) +
                    le16(uint16_t(index)) + le16(uint16_t(e.value.size())) + e.value;
        }
        blocks += le32(uint32_t(6 + body.size())) + le16(kind) + body;
    }
    QByteArray bytes() const {
        QByteArray list;
        for (const QString& n : names)
            list += le16(uint16_t(n.size() * 2)) + utf16(n);
        return QByteArray("MR2\0", 4) + le32(uint32_t(6 + list.size())) + le16(0x80) + list +
               blocks;
    }
};

TEST(JetText, DecodesPlainAndCompressedForms) {
    struct Case {
        const char* what;
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {"plain UTF-16", utf16(QStringLiteral("Caf\u00e9 \u20ac")),
         QStringLiteral("Caf\u00e9 \u20ac")},
        {"empty", QByteArray(), QString()},
        {"compressed",
         QByteArray("\xFF\xFE"
                    "abc",
                    5),
         QStringLiteral("abc")},
        {"compressed, then two-byte, then back",
         QByteArray("\xFF\xFE"
                    "ab\0\xAC\x20\0c",
                    9),
         QStringLiteral("ab\u20acc")},
        {"compressed header alone", QByteArray("\xFF\xFE", 2), QString()},
        {"dangling half character",
         QByteArray("\xFF\xFE"
                    "a\0\x41",
                    5),
         QStringLiteral("a")},
        {"odd plain length drops the half", QByteArray("a\0b", 3), QStringLiteral("a")},
    };
    for (const Case& c : cases) {
        const Bytes b(c.bytes);
        EXPECT_EQ(decodeJet4Text(b), c.text) << c.what;
    }
}

TEST(LvProp, KeepsStoredOrderTypesAndBlocks) {
    Blob blob;
    blob.block(0x00, QString(),
               {{"Description", dbMemo, utf16("Customers")},
                {"Orientation", dbByte, QByteArray(1, '\0')},
                {"OrderByOn", dbBoolean, QByteArray(1, '\xFF')}});
    blob.block(0x01, QStringLiteral("Name"),
               {{"Caption", dbMemo, utf16("Full name")},
                {"ColumnWidth", dbInteger, le16(uint16_t(-1))},
                {"DecimalPlaces", dbByte, QByteArray(1, '\xFF')},
                {"Seed", dbLong, le32(123456)},
                {"Rate", dbDouble, QByteArray::fromHex("000000000000f83f")},
                {"Ratio", dbSingle, QByteArray::fromHex("0000c03f")},
                {"When", dbDate, QByteArray::fromHex("00000000c0d6e140")},
                {"Money", dbCurrency, QByteArray::fromHex("3075000000000000")},
                {"GUID", dbBinary, QByteArray::fromHex("00112233445566778899aabbccddeeff")},
                {"Id", dbGUID, QByteArray::fromHex("33221100554477668899aabbccddeeff")}});
    const std::vector<PropertyBlock> blocks = parseLvProp(Bytes(blob.bytes()), TextCodec{});
    ASSERT_EQ(blocks.size(), 2u);

    const PropertyBlock* table = objectBlock(blocks);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(mdbtest::describeProperties(table->properties, ""),
              "prop Description (12) = Text:Customers\n"
              "prop Orientation (2) = Byte:0\n"
              "prop OrderByOn (1) = Boolean:True\n");

    const PropertyBlock* column = columnBlock(blocks, QStringLiteral("NAME"));
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->name, "Name");
    EXPECT_EQ(mdbtest::describeProperties(column->properties, ""),
              "prop Caption (12) = Text:Full name\n"
              "prop ColumnWidth (3) = Integer:-1\n"
              "prop DecimalPlaces (2) = Byte:255\n"
              "prop Seed (4) = Long:123456\n"
              "prop Rate (7) = Double:1.5\n"
              "prop Ratio (6) = Single:1.5\n"
              "prop When (8) = Date:36534\n"
              "prop Money (5) = Currency:30000\n"
              "prop GUID (9) = Binary:00112233445566778899aabbccddeeff\n"
              "prop Id (15) = GUID:{00112233-4455-6677-8899-aabbccddeeff}\n");
    EXPECT_EQ(columnBlock(blocks, QStringLiteral("Other")), nullptr);
}

TEST(LvProp, EmptyBlobHoldsNoProperties) {
    EXPECT_TRUE(parseLvProp(Bytes(), TextCodec{}).empty());
}

// libmdb loops for ever on a zero chunk or entry length; these must end in an error.
TEST(LvProp, RejectsBlobsThatDoNotHoldTogether) {
    Blob good;
    good.block(0x00, QString(), {{"Description", dbText, utf16("x")}});
    const QByteArray ok = good.bytes();
    const qsizetype firstBlock = 4 + 6 + 2 + 22;  // signature, list chunk header, one name

    struct Case {
        const char* what;
        QByteArray bytes;
    };
    QByteArray zeroChunk = ok;
    zeroChunk.replace(4, 4, le32(0));
    QByteArray hugeChunk = ok;
    hugeChunk.replace(4, 4, le32(0x7FFFFFFF));
    QByteArray zeroEntry = ok;
    zeroEntry.replace(firstBlock + 6 + 6, 2, le16(0));
    QByteArray badName = ok;
    badName.replace(firstBlock + 6 + 6 + 4, 2, le16(7));
    const Case cases[] = {
        {"no signature", QByteArray("XYZ\0abcdef", 10)}, {"too short", QByteArray("MR", 2)},
        {"truncated", ok.left(ok.size() - 3)},           {"chunk length zero", zeroChunk},
        {"chunk longer than the blob", hugeChunk},       {"entry length zero", zeroEntry},
        {"name index past the list", badName},
    };
    for (const Case& c : cases)
        EXPECT_THROW(parseLvProp(Bytes(c.bytes), TextCodec{}), FormatError) << c.what;
}

TEST(Bytes, ReadsPastTheEndThrow) {
    const QByteArray data("\x01\x02\x03", 3);
    const Bytes b(data);
    EXPECT_EQ(b.u16(1), 0x0302);
    EXPECT_THROW(b.u16(2), FormatError);
    EXPECT_THROW(b.u32(0), FormatError);
    EXPECT_THROW(b.sub(2, 2), FormatError);
    EXPECT_THROW(b.sub(size_t(-1), 2), FormatError);
}

}  // namespace
