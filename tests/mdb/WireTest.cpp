#include "dao/mdb/Wire.h"

#include "MdbTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace dao;
using namespace dao::mdb;

namespace {

QByteArray payloadOf(const QByteArray& frame) {
    return frame.mid(4);
}

TEST(Wire, EveryValueKeepsItsTypeAndBits) {
    const std::vector<Value> values{
        Null{},
        true,
        false,
        uint8_t(255),
        int16_t(-32768),
        int32_t(std::numeric_limits<int32_t>::min()),
        Currency{std::numeric_limits<int64_t>::max()},
        0.1f,
        std::numeric_limits<float>::denorm_min(),
        0.1,
        -0.0,
        std::numeric_limits<double>::infinity(),
        Date{-657434.75},
        QString(),
        QStringLiteral("line\r\nbreak \u20ac \U0001F600"),
        QString(QChar(0xD800)),  // a lone surrogate survives too
        QByteArray("\0\x01\xFF", 3),
        QUuid(QStringLiteral("{00112233-4455-6677-8899-aabbccddeeff}")),
        Decimal{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 28, true},
    };
    wire::Writer w(wire::Kind::Row);
    for (const Value& v : values)
        wire::operator<<(w.stream(), v);
    wire::Reader r(payloadOf(w.frame()));
    ASSERT_EQ(r.kind(), wire::Kind::Row);
    for (const Value& expected : values) {
        Value got;
        wire::operator>>(r.stream(), got);
        ASSERT_TRUE(r.ok());
        ASSERT_EQ(got.index(), expected.index()) << mdbtest::describeValue(expected).toStdString();
        if (const double* d = std::get_if<double>(&expected)) {
            EXPECT_EQ(std::signbit(*d), std::signbit(std::get<double>(got)));
        }
        EXPECT_EQ(got, expected) << mdbtest::describeValue(expected).toStdString();
    }
    EXPECT_TRUE(r.atEnd());
}

TEST(Wire, SchemaSurvivesTheTrip) {
    Schema s;
    TableDef t;
    t.name = "Customers";
    t.attributes = dbAttachedTable;
    t.connect = ";DATABASE=C:\\x.mdb";
    t.recordCount = -1;
    Field f;
    f.name = "Name";
    f.size = 50;
    f.required = true;
    f.stored.push_back(Property{"Caption", dbMemo, QStringLiteral("Full name"), true});
    t.fields.push_back(f);
    Index i;
    i.name = "PrimaryKey";
    i.primary = true;
    i.fields.push_back(IndexField{"Name", true});
    t.indexes.push_back(i);
    s.tableDefs.push_back(t);
    QueryDef q;
    q.name = "Q";
    q.type = 48;
    q.sql = "UPDATE T\r\nSET T.a = 1;\r\n";
    s.queryDefs.push_back(q);
    Relation rel;
    rel.name = "R";
    rel.table = "A";
    rel.foreignTable = "B";
    rel.attributes = 4096;
    rel.fields.push_back(RelationField{"id", "aid"});
    s.relations.push_back(rel);

    wire::Writer w(wire::Kind::Schema);
    wire::operator<<(w.stream(), s);
    wire::Reader r(payloadOf(w.frame()));
    Schema back;
    wire::operator>>(r.stream(), back);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(mdbtest::describe(back), mdbtest::describe(s));
}

TEST(Wire, GarbledPayloadsAreNoticed) {
    wire::Writer w(wire::Kind::Schema);
    w.stream() << uint32_t(0x7FFFFFFF);  // a count no payload can hold
    wire::Reader huge(payloadOf(w.frame()));
    Schema s;
    wire::operator>>(huge.stream(), s);
    EXPECT_FALSE(huge.ok());

    wire::Reader unknown(QByteArray("?"));
    EXPECT_FALSE(unknown.ok());

    wire::Writer v(wire::Kind::Row);
    v.stream() << uint8_t(200);  // no such value alternative
    wire::Reader badValue(payloadOf(v.frame()));
    Value got;
    wire::operator>>(badValue.stream(), got);
    EXPECT_FALSE(badValue.ok());
}

TEST(Wire, FrameCarriesItsLength) {
    const QByteArray frame = wire::errorFrame(wire::ErrorCode::Damaged, "x");
    const auto* b = reinterpret_cast<const unsigned char*>(frame.constData());
    EXPECT_EQ(uint32_t(b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24), uint32_t(frame.size() - 4));
}

}  // namespace
