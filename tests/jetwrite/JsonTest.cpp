// The JSON description.
#include <string>

#include "Support.h"

using jetwrite::Database;
using jetwrite::QueryType;
using jetwrite::Type;
using jetwrite::Value;

namespace {

class JsonTest : public jwtest::JetTest {
  protected:
    Database parse(const std::string& json) {
        Database db;
        std::string err;
        EXPECT_TRUE(jetwrite::fromJson(json, &db, &err)) << err;
        return db;
    }
};

TEST_F(JsonTest, FieldsIndexesAndRows) {
    Database db = parse(R"({
      "created": "2020-01-02 03:04:05", "password": "pw", "encryptionKey": "0x10",
      "tables": [{"name": "T",
        "fields": [{"name": "Id", "type": "AutoNumber"},
                   {"name": "Name", "type": "Text", "size": 40, "required": true},
                   {"name": "Web", "type": "Hyperlink"},
                   {"name": "Amount", "type": "Decimal", "precision": 12, "scale": 2},
                   {"name": "Raw", "type": "Binary", "size": 4},
                   {"name": "Pic", "type": "OLE"},
                   {"name": "When", "type": "Date/Time"}],
        "indexes": [{"primary": true, "fields": ["Id"]},
                    {"name": "ByName", "fields": ["-Name", {"name": "When", "descending": false}],
                     "unique": true, "ignoreNulls": true}],
        "rows": [[null, "x", null, "12.50", "00ff", "0A 0B", "2020-01-01"],
                 {"Name": "y", "Amount": 3}]}]})");
    EXPECT_EQ(db.created, "2020-01-02 03:04:05");
    EXPECT_EQ(db.password, "pw");
    EXPECT_EQ(db.encryptionKey, 16u);
    ASSERT_EQ(db.tables.size(), 1u);
    const jetwrite::Table& t = db.tables[0];
    ASSERT_EQ(t.fields.size(), 7u);
    EXPECT_TRUE(t.fields[0].autoNumber);
    EXPECT_EQ(t.fields[0].type, Type::Long);
    EXPECT_EQ(t.fields[1].size, 40);
    EXPECT_TRUE(t.fields[1].required);
    EXPECT_EQ(t.fields[2].type, Type::Memo);
    EXPECT_TRUE(t.fields[2].hyperlink);
    EXPECT_EQ(t.fields[3].precision, 12);
    EXPECT_EQ(t.fields[6].type, Type::DateTime);
    ASSERT_EQ(t.indexes.size(), 2u);
    EXPECT_EQ(t.indexes[0].name, "PrimaryKey");
    EXPECT_TRUE(t.indexes[0].primary);
    EXPECT_TRUE(t.indexes[1].columns[0].descending);
    EXPECT_FALSE(t.indexes[1].columns[1].descending);
    EXPECT_TRUE(t.indexes[1].ignoreNulls);
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[0][4].kind, Value::Kind::Bytes);
    EXPECT_EQ(t.rows[0][4].s, std::string("\x00\xFF", 2));
    EXPECT_EQ(t.rows[0][5].s, "\x0A\x0B");
    EXPECT_EQ(t.rows[1][1].s, "y");
    EXPECT_EQ(t.rows[1][3].i, 3);
    EXPECT_TRUE(t.rows[1][0].isNull());
}

TEST_F(JsonTest, PropertiesTakeAccessTypes) {
    Database db = parse(R"({"properties": {"Title": "x"},
      "tables": [{"name": "T", "properties": {"Description": "d"},
        "fields": [{"name": "A", "type": "Long", "properties": {
           "Caption": "c", "DecimalPlaces": 2, "ColumnWidth": 900, "AllowZeroLength": true,
           "Mine": 5, "Ratio": 0.5, "Typed": {"type": "Integer", "value": 3, "ddl": true}}}]}]})");
    const auto& p = db.tables[0].fields[0].properties;
    auto typeOf = [&](const std::string& n) {
        for (const auto& q : p)
            if (q.name == n)
                return q.type;
        return Type::GUID;
    };
    EXPECT_EQ(typeOf("Caption"), Type::Memo);
    EXPECT_EQ(typeOf("DecimalPlaces"), Type::Byte);
    EXPECT_EQ(typeOf("ColumnWidth"), Type::Integer);
    EXPECT_EQ(typeOf("AllowZeroLength"), Type::Boolean);
    EXPECT_EQ(typeOf("Mine"), Type::Long);
    EXPECT_EQ(typeOf("Ratio"), Type::Double);
    EXPECT_EQ(typeOf("Typed"), Type::Integer);
    EXPECT_EQ(db.tables[0].properties[0].type, Type::Text);
    EXPECT_EQ(db.properties[0].name, "Title");
}

TEST_F(JsonTest, RelationsQueriesAndLinks) {
    Database db = parse(R"j({"tables": [],
      "relations": [{"table": "A", "foreignTable": "B", "fields": [["Id", "AId"]],
                     "cascadeUpdate": true, "cascadeDelete": true, "oneToOne": true, "join": "right"},
                    {"name": "N", "table": "A", "foreignTable": "B", "fields": [["Id", "X"]], "enforced": false}],
      "queries": [{"name": "Q", "type": "crosstab", "parameters": [{"name": "P", "type": "Date", "size": 0}],
                   "top": 5, "from": ["A", {"table": "B", "alias": "b"}],
                   "columns": ["A.x", {"expression": "Sum(b.y)", "alias": "S", "crosstab": "pivot"}],
                   "joins": [{"left": "A", "right": "b", "kind": "left", "on": "A.Id = b.AId"}],
                   "orderBy": [{"expression": "A.x", "descending": true}, "A.y"]},
                  {"name": "R", "rows": [{"attribute": 1, "flag": 1}]}],
      "links": [{"name": "L", "database": "other.mdb"},
                {"name": "O", "connect": "ODBC;DSN=x", "foreignName": "dbo.O"}]})j");
    ASSERT_EQ(db.relations.size(), 2u);
    EXPECT_EQ(db.relations[0].name, "AB");
    EXPECT_EQ(db.relations[0].attributes, jetwrite::kRelUpdateCascade |
                                              jetwrite::kRelDeleteCascade | jetwrite::kRelUnique |
                                              jetwrite::kRelRight);
    EXPECT_EQ(db.relations[1].attributes, jetwrite::kRelDontEnforce);
    ASSERT_EQ(db.queries.size(), 2u);
    const jetwrite::Query& q = db.queries[0];
    EXPECT_EQ(q.type, QueryType::Crosstab);
    EXPECT_EQ(q.top, "5");
    EXPECT_EQ(q.parameters[0].type, Type::DateTime);
    EXPECT_EQ(q.from[1].alias, "b");
    EXPECT_EQ(q.columns[1].crosstab, 1);
    EXPECT_EQ(q.joins[0].kind, 2);
    EXPECT_TRUE(q.orderBy[0].descending);
    EXPECT_EQ(q.orderBy[1].expression, "A.y");
    EXPECT_EQ(db.queries[1].rawRows.size(), 1u);
    ASSERT_EQ(db.links.size(), 2u);
    EXPECT_FALSE(db.links[0].odbc);
    EXPECT_EQ(db.links[0].foreignName, "L");
    EXPECT_TRUE(db.links[1].odbc);
}

TEST_F(JsonTest, GeneratedRowsAreDeterministic) {
    const char* json = R"({"tables": [{"name": "G",
        "fields": [{"name": "Id", "type": "AutoNumber"}, {"name": "N", "type": "Long"},
                   {"name": "S", "type": "Text", "size": 20}, {"name": "C", "type": "Currency"},
                   {"name": "D", "type": "Date"}, {"name": "M", "type": "Memo"},
                   {"name": "R", "type": "Long"}, {"name": "B", "type": "Date"}],
        "generate": {"count": 4, "fields": {
            "N": {"kind": "sequence", "start": 10, "step": 5},
            "S": {"kind": "pattern", "format": "row {n}", "nullEvery": 3},
            "C": {"kind": "decimal", "scale": 2, "mod": 1, "offset": 1234},
            "D": {"kind": "date", "start": "2000-01-01 00:00:00", "stepSeconds": 3600},
            "M": {"kind": "cycle", "values": ["a \"q\"", null]},
            "R": {"kind": "sequence", "start": 1, "step": 7, "mod": 5, "repeat": 2},
            "B": {"kind": "date", "start": "2000-01-01", "stepSeconds": -86400}}}}]})";
    Database db = parse(json);
    const std::string file = build(db);
    EXPECT_EQ(
        exportTable(file, "G"),
        "Id,N,S,C,D,M,R,B\n"
        "1,10,\"row 1\",12.3400,\"2000-01-01 00:00:00\",\"a \"\"q\"\"\",1,\"2000-01-01 00:00:00\"\n"
        "2,15,\"row 2\",12.3400,\"2000-01-01 01:00:00\",,1,\"1999-12-31 00:00:00\"\n"
        "3,20,,12.3400,\"2000-01-01 02:00:00\",\"a \"\"q\"\"\",3,\"1999-12-30 00:00:00\"\n"
        "4,25,\"row 4\",12.3400,\"2000-01-01 03:00:00\",,3,\"1999-12-29 00:00:00\"\n");
    // Hashed values depend on the field's name and the record number alone, so a recipe gives
    // the same records on every machine.
    Database hashed = parse(R"({"tables": [{"name": "G",
        "fields": [{"name": "H", "type": "Long"}, {"name": "B", "type": "Boolean"}],
        "generate": {"count": 4, "fields": {"H": {"kind": "hash", "mod": 1000, "offset": -500},
                                            "B": {"kind": "bool"}}}}]})");
    EXPECT_EQ(exportTable(build(hashed, "hashed.mdb"), "G"), "H,B\n361,0\n4,0\n20,1\n374,0\n");
    // The row count can be replaced, as the benchmark recipe's is.
    Database more;
    std::string err;
    jetwrite::JsonOptions opt;
    opt.rows = 50;
    ASSERT_TRUE(jetwrite::fromJson(json, &more, &err, opt)) << err;
    EXPECT_EQ(tool("mdb-count " + jwtest::quote(build(more, "more.mdb")) + " G").out, "50\n");
}

struct JsonError {
    const char* json;
    const char* message;
};

TEST_F(JsonTest, ErrorsNameTheirPlace) {
    const JsonError cases[] = {
        {"{", "JSON error at offset"},
        {"[]", "must be a JSON object"},
        {R"({"tables":[{"name":"T","fields":[{"name":"A","type":"Wide"}]}]})",
         "table \"T\": field \"A\" has unknown type \"Wide\""},
        {R"({"tables":[{"name":"T","fields":[{"type":"Long"}]}]})", "a field needs a name"},
        {R"({"tables":[{"name":"T","fields":[{"name":"A","type":"Binary"}],"rows":[["zz"]]}]})",
         "is not hex"},
        {R"({"tables":[{"name":"T","fields":[{"name":"A","type":"Long"}],"rows":[[1,2]]}]})",
         "more values than the table has fields"},
        {R"({"tables":[{"name":"T","fields":[{"name":"A","type":"Long"}],"rows":[{"B":1}]}]})",
         "unknown field \"B\""},
        {R"({"tables":[{"name":"T","fields":[{"name":"A","type":"Long"}],"generate":{"fields":{"A":{"kind":"magic"}}}}]})",
         "unknown kind \"magic\""},
        {R"({"tables":[{"name":"T","fields":[{"name":"A","type":"Long"}],"generate":{"fields":{"A":{"kind":"sequence","repeat":0}}}}]})",
         "generated field \"A\": repeat must be a whole number from 1 to"},
        {R"({"tables":[{"name":"T","fields":[{"name":"A","type":"Long"}],"generate":{"count":-1}}]})",
         "generate: count must be a whole number from 0 to"},
        {R"({"tables":[{"name":"T","fields":[{"name":"A","type":"Long"}],"generate":{"fields":{"A":{"kind":"hash","mod":1e30}}}}]})",
         "mod must be a whole number"},
        {R"({"tables":[{"name":"T","fields":[{"name":"A","type":"Long"}],"generate":{"fields":{"A":{"kind":"sequence","step":0.5}}}}]})",
         "step must be a whole number"},
        {R"({"queries":[{"name":"Q","type":"weird"}]})", "query \"Q\": unknown type"},
        {R"({"relations":[{"table":"A","foreignTable":"B","fields":[["x"]]}]})",
         "[primary, foreign] pairs"},
        {R"({"tables":[{"name":"T","fields":[{"name":"A","type":"Long","properties":{"P":{"type":"Odd","value":1}}}]}]})",
         "unknown type \"Odd\""},
        // A misspelt key is an error, not a key quietly dropped.
        {R"({"table":[]})", "the description has unknown key \"table\""},
        {R"({"tables":[{"name":"T","fields":[{"name":"A","type":"Long","requird":true}]}]})",
         "table \"T\": field \"A\" has unknown key \"requird\""},
        {R"({"tables":[{"name":"T","fields":[{"name":"A"}],"generate":{"fields":{"A":{"kind":"null","nullevery":2}}}}]})",
         "generated field \"A\" has unknown key \"nullevery\""},
        {R"({"relations":[{"table":"A","foreignTable":"B","cascadeDelet":true}]})",
         "relation \"AB\" has unknown key \"cascadeDelet\""},
        {R"({"queries":[{"name":"Q","joins":[{"left":"A","right":"B","kind":"outer"}]}]})",
         "query \"Q\": a join's kind is"},
        {R"({"queries":[{"name":"Q","columns":[{"expression":"x","crosstab":"column"}]}]})",
         "query \"Q\": crosstab is"},
        {R"({"relations":[{"table":"A","foreignTable":"B","join":"full"}]})",
         "relation \"AB\": join is"},
        {R"({"encryptionKey":"0xZZ"})", "encryptionKey \"0xZZ\" is not a number"},
        {R"({"encryptionKey":-1})", "encryptionKey must be a whole number from 0 to 4294967295"},
        {R"({"relations":[{"table":"A","foreignTable":"B","attributes":-2}]})",
         "relation \"AB\": attributes must be a whole number"},
    };
    for (const JsonError& c : cases) {
        SCOPED_TRACE(c.json);
        Database db;
        std::string err;
        EXPECT_FALSE(jetwrite::fromJson(c.json, &db, &err));
        EXPECT_TRUE(jwtest::contains(err, c.message)) << err;
    }
}

struct DateCase {
    const char* text;
    bool ok;
    double days;
};

TEST_F(JsonTest, DatesAndGuids) {
    const DateCase dates[] = {
        {"1899-12-30", true, 0},
        {"1899-12-30 12:00:00", true, 0.5},
        {"1900-01-01", true, 2},
        {"2000-02-29 06:00:00", true, 36585.25},
        {"1899-12-29 06:00:00", true, -1.25},
        {"12:00:00", true, 0.5},
        {"2001-02-29", false, 0},
        {"2001-13-01", false, 0},
        {"2001-01-01 24:00:00", false, 0},
        {"soon", false, 0},
    };
    for (const DateCase& d : dates) {
        SCOPED_TRACE(d.text);
        double v = -99;
        EXPECT_EQ(jetwrite::parseDate(d.text, &v), d.ok);
        if (d.ok) {
            EXPECT_DOUBLE_EQ(v, d.days);
        }
    }
    unsigned char g[16];
    ASSERT_TRUE(jetwrite::parseGuid("{00112233-4455-6677-8899-AABBCCDDEEFF}", g));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(g), 16),
              std::string("\x33\x22\x11\x00\x55\x44\x77\x66\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF", 16));
    EXPECT_TRUE(jetwrite::parseGuid("00112233-4455-6677-8899-aabbccddeeff", g));
    EXPECT_FALSE(jetwrite::parseGuid("{00112233-4455-6677-8899-AABBCCDDEEF}", g));
    EXPECT_FALSE(jetwrite::parseGuid("{0011223G-4455-6677-8899-AABBCCDDEEFF}", g));
}

}  // namespace
