// Records and field types, read back with mdb-export and mdb-schema.
#include <string>
#include <vector>

#include "Support.h"

using jetwrite::Database;
using jetwrite::Field;
using jetwrite::Type;
using jetwrite::Value;

namespace {

class RecordsTest : public jwtest::JetTest {};

struct TypeCase {
    const char* label;
    Field field;
    Value value;
    const char* exported;  // as mdb-export prints it
    const char* schema;    // the field's line in mdb-schema's Access dialect
};

Field with(Field f, int precision, int scale) {
    f.precision = precision;
    f.scale = scale;
    return f;
}

TEST_F(RecordsTest, EveryTypeRoundTripsWithNulls) {
    const TypeCase cases[] = {
        {"boolean true", jetwrite::field("V", Type::Boolean), true, "1", "Boolean NOT NULL"},
        {"boolean false", jetwrite::field("V", Type::Boolean), false, "0", "Boolean NOT NULL"},
        {"byte", jetwrite::field("V", Type::Byte), 200, "200", "Byte"},
        {"integer", jetwrite::field("V", Type::Integer), -32768, "-32768", "Integer"},
        {"long", jetwrite::field("V", Type::Long), 2147483647, "2147483647", "Long Integer"},
        {"currency", jetwrite::field("V", Type::Currency), "123.4567", "123.4567", "Currency"},
        {"currency min", jetwrite::field("V", Type::Currency), "-922337203685477.5808",
         "-922337203685477.5808", "Currency"},
        {"currency padded", jetwrite::field("V", Type::Currency), "10.5", "10.5000", "Currency"},
        {"single", jetwrite::field("V", Type::Single), 1.5, "1.5", "Single"},
        {"double", jetwrite::field("V", Type::Double), -1.5e-10, "-1.5e-10", "Double"},
        {"double large", jetwrite::field("V", Type::Double), 1e300, "1e+300", "Double"},
        {"date and time", jetwrite::field("V", Type::DateTime), "1980-05-17 13:45:07",
         "\"1980-05-17 13:45:07\"", "DateTime"},
        {"date alone", jetwrite::field("V", Type::DateTime), "2024-02-29",
         "\"2024-02-29 00:00:00\"", "DateTime"},
        {"day zero", jetwrite::field("V", Type::DateTime), "1899-12-30 00:00:00",
         "\"1899-12-30 00:00:00\"", "DateTime"},
        {"text", jetwrite::text("V", 50), "plain", "\"plain\"", "Text (50)"},
        {"text quotes and breaks", jetwrite::text("V", 50), "say \"hi\"\r\nbye, now",
         "\"say \"\"hi\"\"\r\nbye, now\"", "Text (50)"},
        {"text beyond latin-1", jetwrite::text("V", 20),
         "\xCE\xA9\xE2\x82\xAC\xE2\x98\x83 caf\xC3\xA9",
         "\"\xCE\xA9\xE2\x82\xAC\xE2\x98\x83 caf\xC3\xA9\"", "Text (20)"},
        {"text uncompressed",
         [] {
             Field f = jetwrite::text("V", 10);
             f.compressed = false;
             return f;
         }(),
         "abc", "\"abc\"", "Text (10)"},
        {"memo", jetwrite::field("V", Type::Memo), "short\r\nmemo", "\"short\r\nmemo\"",
         "Memo/Hyperlink (255)"},
        {"hyperlink", jetwrite::field("V", Type::Memo).link(), "site#http://x/#",
         "\"site#http://x/#\"", "Memo/Hyperlink (255)"},
        // mdb-export quotes binary values and cuts them at their first zero byte.
        {"binary", jetwrite::binary("V", 8), Value::bytes("\x7F\xFF\x10"), "\"7FFF10\"", "Binary"},
        {"ole", jetwrite::field("V", Type::OLE), Value::bytes("\x01\x02\x03"), "\"010203\"",
         "OLE (255)"},
        {"decimal", with(jetwrite::field("V", Type::Decimal), 18, 4), "-12345.6789", "-12345.6789",
         "Numeric (18, 4)"},
        {"decimal wide", with(jetwrite::field("V", Type::Decimal), 28, 10),
         "-123456789012345678.0123456789", "-123456789012345678.0123456789", "Numeric (28, 10)"},
        {"decimal scale zero", with(jetwrite::field("V", Type::Decimal), 10, 0), 42, "42",
         "Numeric (10, 0)"},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.label);
        Database db;
        db.table("T")
            .add(jetwrite::field("Id", Type::Long))
            .add(c.field)
            .row({1, c.value})
            .row({2, nullptr});
        const std::string file = build(db);
        const std::string expectedNull = c.field.type == Type::Boolean ? "2,0" : "2,";
        EXPECT_EQ(exportTable(file, "T"),
                  std::string("Id,V\n1,") + c.exported + "\n" + expectedNull + "\n");
        EXPECT_TRUE(jwtest::contains(schema(file), std::string("[V]\t\t\t") + c.schema))
            << schema(file);
    }
}

TEST_F(RecordsTest, BinaryValuesKeepEveryByte) {
    std::string all;
    for (int i = 0; i < 255; ++i)
        all.push_back(static_cast<char>(i));
    const std::vector<std::string> values = {std::string(1, '\0'), std::string("\x00\xFF\x10", 3),
                                             "", all};
    Database db;
    jetwrite::Table& t = db.table("T");
    t.add(jetwrite::binary("V", 255));
    for (const auto& v : values)
        t.row({Value::bytes(v)});
    t.row({nullptr});
    std::vector<std::string> expected = values;
    expected.push_back(jwtest::kNull);
    EXPECT_EQ(jwtest::rawValues(build(db), "T", 0), expected);
}

TEST_F(RecordsTest, GuidValues) {
    Database db;
    db.table("T")
        .add(jetwrite::field("G", Type::GUID))
        .row({"{12345678-1234-5678-9ABC-DEF012345678}"})
        .row({nullptr});
    const std::string file = build(db);
    // mdbtools prints GUIDs in its own grouping.
    auto o = tool("mdb-export " + jwtest::quote(file) + " T");
    EXPECT_EQ(o.out, "G\n\"{12345678-1234-5678-9ABCDEF012345678}\"\n\n");
}

TEST_F(RecordsTest, LongMemosUseLongValuePages) {
    // Lengths around the inline limit, one long-value row, and chains of several pages.
    const size_t lengths[] = {0, 1, 63, 64, 65, 2000, 4076, 4080, 4081, 9000, 50000};
    Database db;
    jetwrite::Table& t = db.table("M");
    t.add(jetwrite::field("Id", Type::Long)).add(jetwrite::field("Body", Type::Memo));
    std::string expected = "Id,Body\n";
    int id = 0;
    for (size_t len : lengths) {
        std::string s;
        for (size_t i = 0; i < len; ++i)
            s.push_back(static_cast<char>('a' + i % 26));
        if (len > 10)
            s.replace(5, 4, "\"\r\n\"");
        t.row({++id, s});
        std::string quoted;
        for (char ch : s)
            quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        // mdb-export prints an empty memo like a Null.
        expected += std::to_string(id) + "," + (len ? "\"" + quoted + "\"" : "") + "\n";
    }
    // Also a memo beyond Latin-1, stored uncompressed across pages.
    std::string wide;
    for (int i = 0; i < 3000; ++i)
        wide += "\xE2\x82\xAC";  // the euro sign
    t.row({++id, wide});
    expected += std::to_string(id) + ",\"" + wide + "\"\n";
    EXPECT_EQ(exportTable(build(db), "M"), expected);
}

TEST_F(RecordsTest, OleValuesAcrossPages) {
    std::string blob;
    for (int i = 0; i < 10000; ++i)
        blob.push_back(static_cast<char>(i * 7));
    Database db;
    db.table("B").add(jetwrite::field("Data", Type::OLE)).row({Value::bytes(blob)});
    std::string hex;
    const char* digits = "0123456789ABCDEF";
    for (unsigned char ch : blob) {
        hex.push_back(digits[ch >> 4]);
        hex.push_back(digits[ch & 15]);
    }
    EXPECT_EQ(exportTable(build(db), "B"), "Data\n\"" + hex + "\"\n");
}

TEST_F(RecordsTest, AutoNumbersCountOnFromTheLargestGiven) {
    Database db;
    db.table("A")
        .add(jetwrite::field("Id", Type::Long).autoInc())
        .add(jetwrite::text("N", 5))
        .row({nullptr, "a"})
        .row({10, "b"})
        .row({nullptr, "c"});
    const std::string file = build(db);
    EXPECT_EQ(exportTable(file, "A"), "Id,N\n1,\"a\"\n10,\"b\"\n11,\"c\"\n");
    EXPECT_TRUE(jwtest::contains(schema(file, "postgres"), "\"id\"\t\t\tSERIAL"));
}

TEST_F(RecordsTest, ManyRowsSpanPagesWithEitherUsageMap) {
    // A few thousand wide rows cover hundreds of pages: past an inline map's reach when
    // the limit is lowered, so the reference map is used.
    for (uint32_t inlinePages : {512u, 8u}) {
        SCOPED_TRACE(inlinePages);
        Database db;
        db.inlineUsageMapPages = inlinePages;
        jetwrite::Table& t = db.table("Big");
        t.add(jetwrite::field("Id", Type::Long).autoInc()).add(jetwrite::text("Pad", 255));
        t.primaryKey({"Id"});
        const int n = 3000;
        auto count = std::make_shared<int>(0);
        t.producer = [count, n](jetwrite::Row& r) {
            if (*count == n)
                return false;
            ++*count;
            r[1] = std::string(200, static_cast<char>('A' + *count % 26));
            return true;
        };
        const std::string file = build(db);
        auto o = tool("mdb-count " + jwtest::quote(file) + " Big");
        EXPECT_EQ(o.out, "3000\n");
        const auto rows = jwtest::lines(exportTable(file, "Big"));
        ASSERT_EQ(rows.size(), 3001u);
        EXPECT_EQ(rows[1], "1,\"" + std::string(200, 'B') + "\"");
        EXPECT_EQ(rows[3000],
                  "3000,\"" + std::string(200, static_cast<char>('A' + 3000 % 26)) + "\"");
    }
}

TEST_F(RecordsTest, RowsByNameAndMissingValuesAreNull) {
    Database db;
    db.table("T")
        .add(jetwrite::field("A", Type::Long))
        .add(jetwrite::text("B", 5))
        .add(jetwrite::field("C", Type::Double))
        .row({1})
        .row({2, "x"});
    EXPECT_EQ(exportTable(build(db), "T"), "A,B,C\n1,,\n2,\"x\",\n");
}

struct BadValue {
    const char* label;
    Field field;
    Value value;
    const char* message;
};

TEST_F(RecordsTest, ValuesThatDoNotFitAreRefusedAndLeaveNoFile) {
    const BadValue cases[] = {
        {"text too long", jetwrite::text("V", 3), "abcd", "longer than 3 characters"},
        {"byte range", jetwrite::field("V", Type::Byte), 256, "cannot hold 256"},
        {"integer range", jetwrite::field("V", Type::Integer), 40000, "cannot hold 40000"},
        {"bad date", jetwrite::field("V", Type::DateTime), "2023-02-29", "cannot hold"},
        {"bad guid", jetwrite::field("V", Type::GUID), "{1234}", "cannot hold"},
        {"too many decimals", with(jetwrite::field("V", Type::Decimal), 10, 2), "1.234",
         "more than 2 decimals"},
        {"too many digits", with(jetwrite::field("V", Type::Decimal), 4, 2), "123.4",
         "more than 4 digits"},
        {"currency decimals", jetwrite::field("V", Type::Currency), "1.23456", "more than 4"},
        {"binary too long", jetwrite::binary("V", 2), Value::bytes("abc"), "more than 2 bytes"},
        {"text in a number", jetwrite::field("V", Type::Long), "12x", "cannot hold"},
        // Numbers beyond the type, whose conversion in C++ would be undefined.
        {"huge number in a long", jetwrite::field("V", Type::Long), 1e20, "cannot hold"},
        {"huge number in a single", jetwrite::field("V", Type::Single), 1e300, "cannot hold"},
        {"huge number in a currency", jetwrite::field("V", Type::Currency), -1e300, "cannot hold"},
    };
    for (const BadValue& c : cases) {
        SCOPED_TRACE(c.label);
        Database db;
        db.table("T").add(c.field).row({c.value});
        std::string err;
        const std::string p = path("bad.mdb");
        EXPECT_FALSE(jetwrite::write(db, p, &err));
        EXPECT_TRUE(jwtest::contains(err, c.message)) << err;
        EXPECT_TRUE(jwtest::contains(err, "table \"T\": record 1")) << err;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(p)));
    }
}

TEST_F(RecordsTest, AFailedWriteKeepsTheEarlierFile) {
    Database good;
    good.table("T").add(jetwrite::field("A", Type::Long)).row({1});
    const std::string file = build(good);
    const std::string before = jwtest::readAll(file);
    Database bad;
    bad.table("T").add(jetwrite::field("A", Type::Long)).row({"no"});
    std::string err;
    EXPECT_FALSE(jetwrite::write(bad, file, &err));
    EXPECT_EQ(jwtest::readAll(file), before);
}

TEST_F(RecordsTest, RecordTooLargeForAPage) {
    Database db;
    jetwrite::Table& t = db.table("Wide");
    for (int i = 0; i < 10; ++i)
        t.add(jetwrite::text(std::string("T").append(std::to_string(i)), 255));
    // 255 euro signs take 510 bytes each: ten of them cannot share one page.
    std::string euros;
    for (int k = 0; k < 255; ++k)
        euros += "\xE2\x82\xAC";
    jetwrite::Row r(10, Value(euros));
    t.row(r);
    std::string err;
    EXPECT_FALSE(jetwrite::write(db, path("wide.mdb"), &err));
    EXPECT_TRUE(jwtest::contains(err, "larger than a page")) << err;
}

}  // namespace
