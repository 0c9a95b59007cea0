#include "records/TableOrder.h"

#include "dao/InMemory.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmor {
namespace {

using dao::mem::Content;
using dao::mem::Table;

struct OrderCase {
    const char* what;
    QStringList tables;
    std::vector<std::pair<QString, QString>> relations;  // Table -> ForeignTable
    QStringList expected;
};

dao::Schema schemaOf(const OrderCase& c) {
    Content db;
    for (const QString& name : c.tables) {
        Table t(name);
        if (name.startsWith(QStringLiteral("Linked")))
            t.link(QStringLiteral(";DATABASE=/other.mdb"), name);
        db.add(t);
    }
    int n = 0;
    for (const auto& [table, foreign] : c.relations) {
        db.add(dao::mem::relation(QStringLiteral("r%1").arg(++n), table, foreign,
                                  {{QStringLiteral("ID"), QStringLiteral("ID")}}));
    }
    return db.schema;
}

TEST(SortTablesByDependency, Examples) {
    const OrderCase cases[] = {
        {"no relations: reverse collection order", {"T1", "T2", "T3"}, {}, {"T3", "T2", "T1"}},
        {"primary table first",
         {"Orders", "Customers"},
         {{"Customers", "Orders"}},
         {"Customers", "Orders"}},
        {"chain and a second root",
         {"Customers", "Orders", "Details", "Products"},
         {{"Customers", "Orders"}, {"Orders", "Details"}, {"Products", "Details"}},
         {"Products", "Customers", "Orders", "Details"}},
        {"same result from another collection order",
         {"Details", "Orders", "Customers", "Products"},
         {{"Customers", "Orders"}, {"Orders", "Details"}, {"Products", "Details"}},
         {"Products", "Customers", "Orders", "Details"}},
        {"higher-numbered branch first",
         {"A", "B", "C", "D"},
         {{"A", "B"}, {"A", "C"}, {"C", "D"}},
         {"A", "C", "D", "B"}},
        {"a table reached twice",
         {"A", "B", "C"},
         {{"A", "B"}, {"A", "C"}, {"C", "B"}},
         {"A", "C", "B"}},
        {"cycle of two", {"A", "B"}, {{"A", "B"}, {"B", "A"}}, {"A", "B"}},
        {"cycle of three entered in the middle",
         {"B", "A", "C"},
         {{"A", "B"}, {"B", "C"}, {"C", "A"}},
         {"B", "C", "A"}},
        {"self relation", {"A"}, {{"A", "A"}}, {"A"}},
        {"self relation beside a real one", {"B", "A"}, {{"A", "A"}, {"A", "B"}}, {"A", "B"}},
        {"repeated relation", {"B", "A"}, {{"A", "B"}, {"A", "B"}}, {"A", "B"}},
        {"system and attached tables only", {"MSysObjects", "LinkedSales"}, {}, {}},
        {"system and attached tables take no part",
         {"MSysObjects", "T1", "LinkedSales", "T2"},
         {},
         {"T2", "T1"}},
        {"relation with an attached table ignored",
         {"Orders", "LinkedCustomers"},
         {{"LinkedCustomers", "Orders"}, {"Orders", "LinkedCustomers"}},
         {"Orders"}},
        {"relation with a system table or a missing table ignored",
         {"B", "A"},
         {{"MSysObjects", "A"}, {"Nowhere", "B"}, {"A", "Nowhere"}},
         {"A", "B"}},
        {"relation names matched without letter case",
         {"customers", "orders"},
         {{"CUSTOMERS", "Orders"}},
         {"customers", "orders"}},
        {"msys in lower case is a local table", {"msysLocal", "T"}, {}, {"T", "msysLocal"}},
        {"relations listed against the table order",
         {"Customers", "Orders", "Products", "Details"},
         {{"Products", "Details"}, {"Orders", "Details"}, {"Customers", "Orders"}},
         {"Products", "Customers", "Orders", "Details"}},
        {"a relation of later tables listed before one of earlier tables",
         {"A", "B", "C", "D"},
         {{"C", "D"}, {"A", "B"}},
         {"C", "D", "A", "B"}},
        {"a chain listed from its end",
         {"Details", "Orders", "Customers"},
         {{"Orders", "Details"}, {"Customers", "Orders"}},
         {"Customers", "Orders", "Details"}},
        {"branches listed from the highest-numbered",
         {"A", "B", "C", "D"},
         {{"C", "D"}, {"A", "C"}, {"A", "B"}},
         {"A", "C", "D", "B"}},
    };
    for (const OrderCase& c : cases) {
        EXPECT_EQ(SortTablesByDependency(schemaOf(c)), c.expected) << c.what;
    }
}

// The order comes from the tables and what refers to what, never from the order in which
// the relations are listed; and a relation on no cycle has its Table first.
TEST(SortTablesByDependency, TheOrderOfTheRelationListDoesNotMatter) {
    const OrderCase cases[] = {
        {"chain and a second root",
         {"Customers", "Orders", "Details", "Products"},
         {{"Customers", "Orders"}, {"Orders", "Details"}, {"Products", "Details"}},
         {}},
        {"branches and a table reached twice",
         {"A", "B", "C", "D", "E"},
         {{"A", "B"}, {"A", "C"}, {"C", "D"}, {"B", "D"}, {"E", "A"}},
         {}},
        {"later tables first", {"A", "B", "C", "D"}, {{"C", "D"}, {"A", "B"}, {"B", "C"}}, {}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList order = SortTablesByDependency(schemaOf(c));
        for (const auto& [table, foreign] : c.relations)
            EXPECT_LT(order.indexOf(table), order.indexOf(foreign)) << table.toStdString();
        OrderCase permuted = c;
        std::sort(permuted.relations.begin(), permuted.relations.end());
        do {
            EXPECT_EQ(SortTablesByDependency(schemaOf(permuted)), order);
        } while (std::next_permutation(permuted.relations.begin(), permuted.relations.end()));
    }
}

TEST(SortTablesByDependency, NoTablesAtAll) {
    EXPECT_TRUE(SortTablesByDependency(dao::Schema{}).isEmpty());
    Content db;
    db.add(dao::mem::relation("r", "A", "B", {}));
    EXPECT_TRUE(SortTablesByDependency(db.schema).isEmpty());
}

TEST(SortTablesByDependency, UnselectedTablesAreOrderedToo) {
    // The order ignores the selection; GenerateDatabase filters by it.
    const OrderCase c{"", {"A", "B"}, {{"B", "A"}}, {}};
    EXPECT_EQ(SortTablesByDependency(schemaOf(c)), (QStringList{"B", "A"}));
}

// A chain of relations as long as the table count does not exhaust the call stack, and
// every table keeps its place behind the one it refers to.
TEST(SortTablesByDependency, LongChainWithoutRecursion) {
    const int n = 200000;
    dao::Schema s;
    for (int i = 0; i < n; ++i) {
        dao::TableDef t;
        t.name = QStringLiteral("T%1").arg(i);
        s.tableDefs.push_back(t);
        if (i > 0) {
            dao::Relation r;
            r.table = QStringLiteral("T%1").arg(i - 1);
            r.foreignTable = t.name;
            s.relations.push_back(r);
        }
    }
    const QStringList order = SortTablesByDependency(s);
    ASSERT_EQ(order.size(), n);
    for (int i = 0; i < n; i += 997)
        EXPECT_EQ(order[i], QStringLiteral("T%1").arg(i));
    EXPECT_EQ(order.back(), QStringLiteral("T%1").arg(n - 1));
}

TEST(VisitTable, PlacesBehindTheTableItWasReachedFrom) {
    TableGraph g;
    g.names = {"A", "B", "C"};
    g.referencedBy = {{1, 2}, {}, {}};
    g.visited.assign(3, false);
    VisitTable(g, 0, 1);
    EXPECT_EQ(g.order, (QStringList{"A", "C", "B"}));
    VisitTable(g, 1, 1);  // already placed: nothing changes
    EXPECT_EQ(g.order, (QStringList{"A", "C", "B"}));
}

}  // namespace
}  // namespace velmor
