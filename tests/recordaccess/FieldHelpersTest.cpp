#include "core/Names.h"
#include "dao/InMemory.h"
#include "recordaccess/FieldHelpers.h"

#include <gtest/gtest.h>

#include <climits>

namespace velmor {
namespace {

namespace mem = dao::mem;

TEST(VbTypeName, EveryCodeOfTheTableAndOthersEmpty) {
    const struct {
        int16_t code;
        const char* text;
    } cases[] = {
        {1, "Boolean"}, {2, "Byte"},     {3, "Integer"}, {4, "Long"},    {5, "Currency"},
        {6, "Single"},  {7, "double"},   {8, "String"},  {9, "String"},  {10, "string"},
        {11, "String"}, {12, "String"},  {15, "String"}, {16, "long"},   {17, "String"},
        {18, "String"}, {19, "integer"}, {20, "String"}, {21, "single"}, {22, "String"},
        {23, "String"}, {0, ""},         {13, ""},       {14, ""},       {24, ""},
        {-1, ""},       {101, ""},       {SHRT_MAX, ""}, {SHRT_MIN, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VbTypeName(c.code), QString::fromLatin1(c.text)) << "code " << c.code;
}

TEST(HasAutoIncrementBit, TheFlag16AloneDecides) {
    const struct {
        int32_t attributes;
        bool expected;
    } cases[] = {
        {16, true},    {17, true},   {18, true},       {49, true},      {8240, true},
        {32784, true}, {0, false},   {1, false},       {2, false},      {15, false},
        {32, false},   {34, false},  {8192, false},    {32768, false},  {32770, false},
        {-1, false},   {-16, false}, {INT_MIN, false}, {INT_MAX, true}, {INT_MAX - 16, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasAutoIncrementBit(c.attributes), c.expected) << c.attributes;
}

TEST(IsAutoNumberField, OnlyALongWithTheFlag) {
    dao::Field f = mem::autoNumber("ID");
    EXPECT_TRUE(IsAutoNumberField(f));
    f.attributes = 49;
    EXPECT_TRUE(IsAutoNumberField(f));
    f.attributes = 34;
    EXPECT_FALSE(IsAutoNumberField(f));
    f = mem::field("N", dao::dbInteger).attributes(dao::dbFixedField | dao::dbAutoIncrField);
    EXPECT_FALSE(IsAutoNumberField(f));
    f = mem::field("G", dao::dbGUID).attributes(dao::dbAutoIncrField);
    EXPECT_FALSE(IsAutoNumberField(f));
}

TEST(IndexMembership, NamesComparedExactlyForeignAndPrimaryKeyByName) {
    dao::Index foreign = mem::index("CustomersOrders", {"CustID"});
    foreign.foreign = true;
    const dao::TableDef t = mem::Table("Orders")
                                .add(mem::field("ID", dao::dbLong))
                                .add(mem::field("CustID", dao::dbLong))
                                .add(mem::field("Ref", dao::dbText, 10))
                                .add(mem::field("Other", dao::dbText, 10))
                                .add(mem::primaryKey({"ID"}))
                                .add(mem::index("Ref", {"Ref"}))
                                .add(foreign)
                                .def;
    const dao::TableDef pkOther =
        mem::Table("T").add(mem::field("ID", dao::dbLong)).add(mem::primaryKey({"ID"}, "PK_T")).def;
    const struct {
        const dao::TableDef* table;
        const char* field;
        bool indexed, key;
    } cases[] = {
        {&t, "ID", true, true},        {&t, "Id", false, false},      {&t, "id", false, false},
        {&t, "Ref", true, false},      {&t, "CustID", false, false},  {&t, "Other", false, false},
        {&t, "Missing", false, false}, {&pkOther, "ID", true, false},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.field);
        EXPECT_EQ(IsIndexedField(*c.table, name), c.indexed)
            << c.table->name.toStdString() << "." << c.field;
        EXPECT_EQ(IsPrimaryKeyField(*c.table, name), c.key)
            << c.table->name.toStdString() << "." << c.field;
    }
}

TEST(MakeParamName, SpacesAndParenthesesThenATrailingUnderscore) {
    const struct {
        const char* name;
        const char* param;
    } cases[] = {
        {"Unit Price", "Unit_Price_"},
        {"Qty (kg)", "Qty__kg__"},
        {"then", "then_"},
        {"", "_"},
        {"a  b", "a__b_"},
        {"Sales-2000", "Sales-2000_"},
        {"x.y", "x.y_"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeParamName(QString::fromUtf8(c.name)), QString::fromUtf8(c.param)) << c.name;
}

}  // namespace
}  // namespace velmor
