// Fields and indexes as mdb-schema and libmdb see them.
#include <glib.h>  // before mdbtools.h, which opens extern "C" around its own include
#include <mdbtools.h>

#include <string>
#include <vector>

#include "Support.h"

using jetwrite::Database;
using jetwrite::Index;
using jetwrite::Type;

namespace {

struct IndexInfo {
    std::string name;
    int type = 0;
    int flags = 0;
    std::vector<std::string> columns;  // "-Name" when descending
};

struct ColumnInfo {
    std::string name;
    int type = 0;
    int size = 0;
    int precision = 0;  // libmdb's names for these two are swapped
    int scale = 0;
    bool autoLong = false;
    bool autoGuid = false;
    int rawFlags = 0;  // the descriptor's flags byte, which libmdb does not expose
};

struct TableInfo {
    bool found = false;
    unsigned rows = 0;
    std::vector<ColumnInfo> columns;
    std::vector<IndexInfo> indexes;
};

// Reads one table's definition with libmdb, the reader Velmor itself uses.
TableInfo readTable(const std::string& file, const std::string& name) {
    TableInfo info;
    MdbHandle* mdb = mdb_open(file.c_str(), MDB_NOFLAGS);
    if (!mdb)
        return info;
    MdbTableDef* t = mdb_read_table_by_name(mdb, const_cast<gchar*>(name.c_str()), MDB_TABLE);
    if (t) {
        info.found = true;
        info.rows = t->num_rows;
        mdb_read_columns(t);
        mdb_read_indices(t);
        for (unsigned i = 0; i < t->num_cols; ++i) {
            auto* c = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, i));
            ColumnInfo ci;
            ci.name = c->name;
            ci.type = c->col_type;
            ci.size = c->col_size;
            ci.precision = c->col_scale;
            ci.scale = c->col_prec;
            ci.autoLong = c->is_long_auto;
            ci.autoGuid = c->is_uuid_auto;
            info.columns.push_back(ci);
        }
        for (unsigned i = 0; i < t->num_idxs; ++i) {
            auto* x = static_cast<MdbIndex*>(g_ptr_array_index(t->indices, i));
            IndexInfo ii;
            ii.name = x->name;
            ii.type = x->index_type;
            ii.flags = x->flags;
            for (unsigned k = 0; k < x->num_keys; ++k) {
                auto* c =
                    static_cast<MdbColumn*>(g_ptr_array_index(t->columns, x->key_col_num[k] - 1));
                std::string col = x->key_col_order[k] == MDB_DESC ? "-" : "";
                ii.columns.push_back(col.append(c->name));
            }
            info.indexes.push_back(ii);
        }
        // The raw flags byte of each column descriptor (the definition fits one page here).
        const std::string raw = jwtest::readAll(file);
        const size_t page = t->entry->table_pg * 4096;
        const size_t start = page + 63 + 12 * static_cast<size_t>(t->num_real_idxs);
        for (size_t i = 0; i < info.columns.size() && start + 25 * (i + 1) <= raw.size(); ++i)
            info.columns[i].rawFlags = static_cast<unsigned char>(raw[start + 25 * i + 15]);
        mdb_free_tabledef(t);
    }
    mdb_close(mdb);
    return info;
}

const IndexInfo* findIndex(const TableInfo& t, const std::string& name) {
    for (const auto& i : t.indexes)
        if (i.name == name)
            return &i;
    return nullptr;
}

class SchemaTest : public jwtest::JetTest {};

TEST_F(SchemaTest, ColumnDescriptors) {
    Database db;
    jetwrite::Table& t = db.table("Cols");
    t.add(jetwrite::field("Id", Type::Long).autoInc())
        .add(jetwrite::field("Key", Type::GUID).autoInc())
        .add(jetwrite::text("Name", 40))
        .add(jetwrite::binary("Raw", 16))
        .add(jetwrite::decimal("Amount", 12, 3))
        .add(jetwrite::field("Link", Type::Memo).link())
        .add(jetwrite::field("Flag", Type::Boolean))
        .add(jetwrite::field("Money", Type::Currency));
    const TableInfo info = readTable(build(db), "Cols");
    ASSERT_TRUE(info.found);
    ASSERT_EQ(info.columns.size(), 8u);
    struct Expect {
        const char* name;
        int type, size;
        bool autoLong, autoGuid;
        int flagBits;  // bits that must be set in the raw flags
    } expect[] = {
        {"Id", MDB_LONGINT, 4, true, false, 0x05},
        {"Key", MDB_REPID, 16, false, true, 0x41},
        {"Name", MDB_TEXT, 80, false, false, 0x02},
        {"Raw", MDB_BINARY, 16, false, false, 0x02},
        {"Amount", MDB_NUMERIC, 17, false, false, 0x01},
        {"Link", MDB_MEMO, 0, false, false, 0x82},
        {"Flag", MDB_BOOL, 0, false, false, 0x01},
        {"Money", MDB_MONEY, 8, false, false, 0x01},
    };
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(expect[i].name);
        const ColumnInfo& c = info.columns[i];
        EXPECT_EQ(c.name, expect[i].name);
        EXPECT_EQ(c.type, expect[i].type);
        EXPECT_EQ(c.size, expect[i].size);
        EXPECT_EQ(c.autoLong, expect[i].autoLong);
        EXPECT_EQ(c.autoGuid, expect[i].autoGuid);
        EXPECT_EQ(c.rawFlags & expect[i].flagBits, expect[i].flagBits);
    }
    EXPECT_EQ(info.columns[4].precision, 12);
    EXPECT_EQ(info.columns[4].scale, 3);
    EXPECT_EQ(info.columns[5].rawFlags & 0x80, 0x80);  // hyperlink
    EXPECT_EQ(info.columns[2].rawFlags & 0x80, 0);
}

TEST_F(SchemaTest, IndexesKeepNamesFlagsOrderAndFields) {
    Database db;
    jetwrite::Table& t = db.table("Items");
    t.add(jetwrite::field("Id", Type::Long))
        .add(jetwrite::text("Code", 10))
        .add(jetwrite::text("Name", 50))
        .add(jetwrite::field("Born", Type::DateTime));
    Index pk{"PK_Items", {{"Id", false}}, true, false, false, false};
    Index code{"Code", {{"Code", false}}, false, true, true, false};
    Index multi{"NameBorn", {{"Name", false}, {"Born", true}}, false, false, false, true};
    t.indexes = {pk, code, multi};
    t.row({1, "a", "x", "2000-01-01"});
    const std::string file = build(db);
    const TableInfo info = readTable(file, "Items");
    ASSERT_EQ(info.indexes.size(), 3u);
    const IndexInfo* p = findIndex(info, "PK_Items");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->type, 1);
    EXPECT_EQ(p->flags & 0x0B, MDB_IDX_UNIQUE | MDB_IDX_REQUIRED);
    EXPECT_EQ(p->columns, std::vector<std::string>{"Id"});
    const IndexInfo* c = findIndex(info, "Code");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->type, 0);
    EXPECT_EQ(c->flags & 0x0B, MDB_IDX_UNIQUE | MDB_IDX_IGNORENULLS);
    const IndexInfo* m = findIndex(info, "NameBorn");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->flags & 0x0B, MDB_IDX_REQUIRED);
    EXPECT_EQ(m->columns, (std::vector<std::string>{"Name", "-Born"}));

    const std::string pg = schema(file, "postgres", "--indexes");
    EXPECT_TRUE(jwtest::contains(
        pg, "ALTER TABLE \"items\" ADD CONSTRAINT \"items_pkey\" PRIMARY KEY (\"id\");"))
        << pg;
    EXPECT_TRUE(
        jwtest::contains(pg, "CREATE UNIQUE INDEX \"items_code_idx\" ON \"items\" (\"code\");"))
        << pg;
    EXPECT_TRUE(jwtest::contains(
        pg, "CREATE INDEX \"items_nameborn_idx\" ON \"items\" (\"name\", \"born\" DESC);"))
        << pg;
}

TEST_F(SchemaTest, SchemaListsFieldsInOrder) {
    Database db;
    db.table("People")
        .add(jetwrite::field("Id", Type::Long).autoInc())
        .add(jetwrite::text("Name", 30).notNull())
        .add(jetwrite::field("Notes", Type::Memo))
        .primaryKey({"Id"});
    const std::string out = schema(build(db), "access", "--not-null");
    EXPECT_TRUE(jwtest::contains(out,
                                 "CREATE TABLE [People]\n (\n\t[Id]\t\t\tLong Integer, \n"
                                 "\t[Name]\t\t\tText (30) NOT NULL, \n"
                                 "\t[Notes]\t\t\tMemo/Hyperlink (255)\n);"))
        << out;
}

TEST_F(SchemaTest, DefinitionsSpanningPages) {
    // 120 fields with long names make a definition of several pages.
    Database db;
    jetwrite::Table& t = db.table("Wide");
    jetwrite::Row r;
    for (int i = 0; i < 120; ++i) {
        t.add(jetwrite::field("A_rather_long_field_name_to_fill_pages_" + std::to_string(i),
                              Type::Long));
        r.push_back(i);
    }
    t.index("Last", {"A_rather_long_field_name_to_fill_pages_119"}, true);
    t.row(r);
    const std::string file = build(db);
    const TableInfo info = readTable(file, "Wide");
    ASSERT_EQ(info.columns.size(), 120u);
    EXPECT_EQ(info.columns[119].name, "A_rather_long_field_name_to_fill_pages_119");
    ASSERT_EQ(info.indexes.size(), 1u);
    EXPECT_EQ(info.indexes[0].columns,
              std::vector<std::string>{"A_rather_long_field_name_to_fill_pages_119"});
    const auto rows = jwtest::lines(exportTable(file, "Wide"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].substr(rows[1].size() - 8), ",118,119");
}

TEST_F(SchemaTest, UnicodeNames) {
    Database db;
    db.table("Caf\xC3\xA9 \xE2\x82\xAC")
        .add(jetwrite::field("N\xC2\xBA", Type::Long))
        .add(jetwrite::text("Name with space", 5))
        .row({1, "x"});
    const std::string file = build(db);
    EXPECT_EQ(tool("mdb-tables -1 " + jwtest::quote(file)).out, "Caf\xC3\xA9 \xE2\x82\xAC\n");
    EXPECT_EQ(exportTable(file, "Caf\xC3\xA9 \xE2\x82\xAC"),
              "N\xC2\xBA,Name with space\n1,\"x\"\n");
}

struct SchemaError {
    const char* label;
    std::function<void(Database&)> change;
    const char* message;
};

TEST_F(SchemaTest, DescriptionsThatCannotBeWrittenAreRefused) {
    const SchemaError cases[] = {
        {"no fields", [](Database& d) { d.table("Empty"); }, "no fields"},
        {"same field twice",
         [](Database& d) { d.table("T").add(jetwrite::text("a")).add(jetwrite::text("A")); },
         "repeated field name"},
        {"same table twice",
         [](Database& d) {
             d.table("T").add(jetwrite::text("a"));
             d.table("t").add(jetwrite::text("a"));
         },
         "used twice"},
        {"system name", [](Database& d) { d.table("MSysObjects").add(jetwrite::text("a")); },
         "used twice"},
        {"unknown index field",
         [](Database& d) { d.table("T").add(jetwrite::text("a")).index("I", {"b"}); },
         "unknown field \"b\""},
        {"two primary keys",
         [](Database& d) {
             d.table("T").add(jetwrite::text("a")).primaryKey({"a"}).primaryKey({"a"}, "P2");
         },
         "more than one primary key"},
        {"text too wide", [](Database& d) { d.table("T").add(jetwrite::text("a", 300)); },
         "longer than 255"},
        {"autonumber text", [](Database& d) { d.table("T").add(jetwrite::text("a").autoInc()); },
         "must be Long or GUID"},
        {"hyperlink text", [](Database& d) { d.table("T").add(jetwrite::text("a").link()); },
         "must be a Memo"},
        {"decimal precision", [](Database& d) { d.table("T").add(jetwrite::decimal("a", 40, 2)); },
         "precision"},
        {"index on memo",
         [](Database& d) { d.table("T").add(jetwrite::field("m", Type::Memo)).index("I", {"m"}); },
         "Memo or OLE"},
        {"long name", [](Database& d) { d.table(std::string(65, 'x')).add(jetwrite::text("a")); },
         "longer than 64"},
        {"long field name",
         [](Database& d) { d.table("T").add(jetwrite::text(std::string(65, 'f'))); },
         "field name \"fff"},
        {"long index name",
         [](Database& d) {
             d.table("T").add(jetwrite::text("a")).index(std::string(65, 'i'), {"a"});
         },
         "index name \"iii"},
        {"long relation name",
         [](Database& d) {
             d.table("A").add(jetwrite::field("Id", Type::Long)).primaryKey({"Id"});
             d.table("B").add(jetwrite::field("AId", Type::Long));
             d.relations.push_back({std::string(65, 'r'), "A", "B", {{"Id", "AId"}}, 0});
         },
         "name longer than 64"},
    };
    for (const SchemaError& c : cases) {
        SCOPED_TRACE(c.label);
        Database db;
        c.change(db);
        std::string err;
        EXPECT_FALSE(jetwrite::write(db, path("bad.mdb"), &err));
        EXPECT_TRUE(jwtest::contains(err, c.message)) << err;
    }
}

}  // namespace
