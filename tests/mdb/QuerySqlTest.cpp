#include "dao/mdb/JetFormat.h"
#include "dao/mdb/QuerySql.h"

#include <gtest/gtest.h>

using namespace dao::mdb;

namespace {

// MSysQueries attributes.
enum {
    Type = 1,
    Param = 2,
    Flags = 3,
    Remote = 4,
    Table = 5,
    Column = 6,
    Join = 7,
    Where = 8,
    Group = 9,
    Having = 10,
    Order = 11
};

QueryRow row(int attribute, int flag = 0, QString name1 = {}, QString name2 = {},
             QString expression = {}, int32_t extra = 0) {
    return QueryRow{attribute, flag, name1, name2, expression, extra};
}

struct Case {
    const char* what;
    int type;
    std::vector<QueryRow> rows;
    const char* sql;
};

TEST(QuerySql, RebuildsEveryKindInJetsForm) {
    const Case cases[] = {
        {"select star",
         0,
         {row(Type, 1), row(Flags, 0x01), row(Table, 0, "Customers")},
         "SELECT *\r\nFROM Customers;\r\n"},
        {"columns, aliases, bracketed names, where, order with DESC",
         0,
         {row(Type, 1), row(Flags, 0), row(Table, 0, "Order Lines", "L"),
          row(Column, 0, "Total", {}, "Sum(L.Qty)"), row(Column, 0, {}, {}, "L.Item"),
          row(Column, 0, "Unit Price", {}, "L.Price"), row(Where, 0, {}, {}, "(L.Qty>1)"),
          row(Group, 0, {}, {}, "L.Item"), row(Group, 0, {}, {}, "L.Price"),
          row(Having, 0, {}, {}, "(Sum(L.Qty)>5)"), row(Order, 0, "D", {}, "L.Item"),
          row(Order, 0, {}, {}, "L.Price")},
         "SELECT Sum(L.Qty) AS Total, L.Item, L.Price AS [Unit Price]\r\n"
         "FROM [Order Lines] AS L\r\n"
         "WHERE (L.Qty>1)\r\n"
         "GROUP BY L.Item, L.Price\r\n"
         "HAVING (Sum(L.Qty)>5)\r\n"
         "ORDER BY L.Item DESC , L.Price;\r\n"},
        {"distinct, top percent, owner access, parameters",
         0,
         {row(Type, 1), row(Param, dao::dbText, "Last Name", {}, {}, 50),
          row(Param, dao::dbInteger, "N"), row(Param, dao::dbDate, "[Since]"),
          row(Flags, 0x02 | 0x04 | 0x10 | 0x20, "10"), row(Table, 0, "T"),
          row(Column, 0, {}, {}, "T.a")},
         "PARAMETERS [Last Name] Text ( 50 ), N Short, [Since] DateTime;\r\n"
         "SELECT DISTINCT TOP 10 PERCENT T.a\r\n"
         "FROM T\r\n"
         "WITH OWNERACCESS OPTION;\r\n"},
        {"distinctrow",
         0,
         {row(Type, 1), row(Flags, 0x08 | 0x01), row(Table, 0, "T")},
         "SELECT DISTINCTROW *\r\nFROM T;\r\n"},
        {"joins nest to the left, plain tables first, two conditions on one join",
         0,
         {row(Type, 1), row(Flags, 0x01), row(Table, 0, "A"), row(Table, 0, "B"),
          row(Table, 0, "C"), row(Table, 0, "D"), row(Join, 2, "A", "B", "A.x = B.x"),
          row(Join, 1, "B", "C", "B.y = C.y"), row(Join, 1, "B", "C", "B.z = C.z")},
         "SELECT *\r\n"
         "FROM D, (A LEFT JOIN B ON A.x = B.x) INNER JOIN C ON (B.y = C.y) AND (B.z = C.z);\r\n"},
        {"right join on aliases",
         0,
         {row(Type, 1), row(Flags, 0x01), row(Table, 0, "Orders", "O"),
          row(Table, 0, "Customers", "C"), row(Join, 3, "O", "C", "O.c = C.id")},
         "SELECT *\r\nFROM Orders AS O RIGHT JOIN Customers AS C ON O.c = C.id;\r\n"},
        {"remote database",
         0,
         {row(Type, 1), row(Flags, 0x01), row(Remote, 0, "C:\\data\\other.mdb"),
          row(Table, 0, "T")},
         "SELECT *\r\nFROM T IN 'C:\\data\\other.mdb';\r\n"},
        {"make-table into another database",
         80,
         {row(Type, 2, "Archive", "C:\\old.mdb"), row(Flags, 0), row(Table, 0, "T"),
          row(Column, 0, {}, {}, "T.a")},
         "SELECT T.a INTO Archive IN 'C:\\old.mdb'\r\nFROM T;\r\n"},
        {"append from a select",
         64,
         {row(Type, 3, "Target"), row(Flags, 0), row(Table, 0, "Source"),
          row(Column, 0, {}, "Target.a", "Source.a"), row(Column, 0, {}, "Target.b", "Source.b")},
         "INSERT INTO Target ( Target.a, Target.b )\r\nSELECT Source.a, Source.b\r\nFROM "
         "Source;\r\n"},
        {"append of values",
         64,
         {row(Type, 3, "Target"), row(Flags, 0), row(Column, 0x8000, {}, "a", "1"),
          row(Column, 0x8000, {}, "b", "\"x\"")},
         "INSERT INTO Target ( a, b )\r\nVALUES (1, \"x\");\r\n"},
        {"update",
         48,
         {row(Type, 4), row(Flags, 0), row(Table, 0, "T"), row(Column, 0, {}, "T.a", "1"),
          row(Column, 0, {}, "T.b", "[T].[a]+1"), row(Where, 0, {}, {}, "(T.c Is Null)")},
         "UPDATE T\r\nSET T.a = 1, T.b = [T].[a]+1\r\nWHERE (T.c Is Null);\r\n"},
        {"delete",
         32,
         {row(Type, 5), row(Flags, 0x08), row(Table, 0, "T"), row(Column, 0, {}, {}, "T.*"),
          row(Where, 0, {}, {}, "(T.a=1)")},
         "DELETE DISTINCTROW T.*\r\nFROM T\r\nWHERE (T.a=1);\r\n"},
        {"crosstab",
         16,
         {row(Type, 6), row(Flags, 0), row(Table, 0, "S"), row(Column, 0, "Total", {}, "Sum(S.n)"),
          row(Column, 2, {}, {}, "S.region"), row(Column, 1, {}, {}, "S.year"),
          row(Group, 2, {}, {}, "S.region"), row(Group, 1, {}, {}, "S.year")},
         "TRANSFORM Sum(S.n) AS Total\r\n"
         "SELECT S.region\r\n"
         "FROM S\r\n"
         "GROUP BY S.region\r\n"
         "PIVOT S.year;\r\n"},
        {"union with ORDER BY; line breaks of the parts become CR LF",
         128,
         {row(Type, 9), row(Flags, 0x02), row(Table, 0, {}, "X7YZ_____1", "SELECT a FROM A\n"),
          row(Table, 0, {}, "X7YZ_____2", " SELECT a\rFROM B"), row(Order, 0, {}, {}, "a")},
         "SELECT a FROM A\r\nUNION SELECT a\r\nFROM B\r\nORDER BY a;\r\n"},
        {"union all",
         128,
         {row(Type, 9), row(Flags, 0), row(Table, 0, {}, "X7YZ_____1", "SELECT a FROM A"),
          row(Table, 0, {}, "X7YZ_____2", "SELECT a FROM B")},
         "SELECT a FROM A\r\nUNION ALL SELECT a FROM B;\r\n"},
        {"data definition keeps its text, without the trailing zero",
         96,
         {row(Type, 7, {}, {}, QStringLiteral("CREATE TABLE X (a TEXT);") + QChar(u'\0'))},
         "CREATE TABLE X (a TEXT);"},
        {"pass-through keeps its text",
         112,
         {row(Type, 8, "ODBC;DSN=x", {}, "select * from dbo.t")},
         "select * from dbo.t"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(buildQuerySql(c.type, c.rows).toStdString(), c.sql) << c.what;
}

TEST(QuerySql, PassThroughConnectComesFromTheTypeRow) {
    const std::vector<QueryRow> rows{row(Type, 8, "ODBC;DSN=sales", {}, "select 1")};
    EXPECT_EQ(queryConnect(112, rows), "ODBC;DSN=sales");
    EXPECT_EQ(queryConnect(0, rows), "");
}

TEST(QuerySql, RowsThatCannotMakeTheQueryAreErrors) {
    const Case cases[] = {
        {"unknown join kind",
         0,
         {row(Type, 1), row(Table, 0, "A"), row(Table, 0, "B"), row(Join, 7, "A", "B", "x")},
         ""},
        {"one pair joined in two ways",
         0,
         {row(Type, 1), row(Table, 0, "A"), row(Table, 0, "B"), row(Join, 1, "A", "B", "x"),
          row(Join, 2, "A", "B", "y")},
         ""},
        {"two WHERE rows",
         0,
         {row(Type, 1), row(Where, 0, {}, {}, "a"), row(Where, 0, {}, {}, "b")},
         ""},
        {"union without its parts", 128, {row(Type, 9)}, ""},
        {"crosstab without pivot", 16, {row(Type, 6), row(Column, 0, {}, {}, "Sum(x)")}, ""},
        {"parameter of unknown type", 0, {row(Type, 1), row(Param, 99, "p")}, ""},
        {"unknown query type", 144, {row(Type, 1)}, ""},
    };
    for (const Case& c : cases)
        EXPECT_THROW(buildQuerySql(c.type, c.rows), FormatError) << c.what;
}

}  // namespace
