#include "dao/InMemory.h"

#include <gtest/gtest.h>

namespace dao {
namespace {

QStringList names(const Properties& ps) {
    QStringList out;
    for (const Property& p : ps)
        out << p.name;
    return out;
}

TEST(TableClasses, FollowTheNameAndConnect) {
    const struct {
        const char* name;
        const char* connect;
        bool system, attached, local;
    } cases[] = {
        {"MSysObjects", "", true, false, false},
        {"MSys", "", true, false, false},
        {"msysNotes", "", false, false, true},
        {"MSy", "", false, false, true},
        {"Linked", ";DATABASE=x.mdb", false, true, false},
        {"MSysLinked", ";DATABASE=x.mdb", true, false, false},
    };
    for (const auto& c : cases) {
        TableDef t;
        t.name = QString::fromLatin1(c.name);
        t.connect = QString::fromLatin1(c.connect);
        EXPECT_EQ(isSystemTable(t), c.system) << c.name;
        EXPECT_EQ(isAttachedTable(t), c.attached) << c.name;
        EXPECT_EQ(isLocalTable(t), c.local) << c.name;
    }
}

TEST(Properties, BuiltInsInDaoOrderThenStoredOnes) {
    mem::Table t("Customers");
    t.add(mem::field("Name", dbText, 50)
              .required()
              .property("Caption", dbText, QStringLiteral("Full name"))
              .property("required", dbBoolean, false)
              .property("Description", dbMemo, QStringLiteral("who")));
    const Properties fp = properties(t.def.fields[0]);
    EXPECT_EQ(names(fp), (QStringList{"Value",
                                      "Attributes",
                                      "CollatingOrder",
                                      "Type",
                                      "Name",
                                      "OrdinalPosition",
                                      "Size",
                                      "SourceField",
                                      "SourceTable",
                                      "ValidateOnSet",
                                      "DataUpdatable",
                                      "ForeignName",
                                      "DefaultValue",
                                      "ValidationRule",
                                      "ValidationText",
                                      "Required",
                                      "AllowZeroLength",
                                      "FieldSize",
                                      "OriginalValue",
                                      "VisibleValue",
                                      "Caption",
                                      "Description"}));
    EXPECT_FALSE(fp[0].readable);
    EXPECT_EQ(fp[1].value, Value(int32_t(dbVariableField)));
    EXPECT_EQ(fp[6].value, Value(int32_t(50)));
    EXPECT_EQ(fp[8].value, Value(QStringLiteral("Customers")));
    EXPECT_EQ(fp[15].value, Value(true)) << "the built-in wins over a stored duplicate";

    EXPECT_EQ(names(properties(t.def)).mid(0, 3),
              (QStringList{"Name", "Updatable", "DateCreated"}));
    EXPECT_EQ(names(properties(mem::primaryKey({"Name"}))),
              (QStringList{"Name", "Unique", "Clustered", "Primary", "Foreign", "Required",
                           "IgnoreNulls", "DistinctCount"}));
    EXPECT_EQ(properties(mem::relation("r", "A", "B", {}, 4096))[3].value, Value(int32_t(4096)));
}

TEST(InMemory, FieldsGetDaoSizesAndAttributes) {
    EXPECT_EQ(mem::field("x", dbText, 50).f.attributes, dbVariableField);
    EXPECT_EQ(mem::field("x", dbMemo).f.size, 0);
    EXPECT_EQ(mem::field("x", dbDecimal).f.size, 16);
    EXPECT_EQ(mem::field("x", dbDouble).f.attributes, dbFixedField);
    EXPECT_EQ(mem::autoNumber("id").f.attributes, 17);
    mem::Engine engine;
    EXPECT_THROW(engine.openDatabase(QStringLiteral("/nowhere.mdb")), DaoError);
}

}  // namespace
}  // namespace dao
