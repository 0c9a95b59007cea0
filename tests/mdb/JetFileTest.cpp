// The reader's page layer on the real Access files of both formats: the counts a table
// definition holds agree with its columns and with the rows its pages hold, and the columns
// of a Jet 3 file are those of its Jet 4 twin but for what the formats store apart. A count
// read at the wrong place need not show in the records of these files (the count of variable
// columns matters only in a table of fixed columns alone), so it is checked where it is read.

#include "dao/mdb/reader/JetFile.h"

#include "support/AccessFiles.h"

#include <gtest/gtest.h>

#include <QFile>

#include <map>

using namespace dao;
using namespace dao::mdb::reader;

namespace {

constexpr uint32_t kCatalogPage = 2;  // MSysObjects' table definition
constexpr int16_t kLocalTable = 1;

// Jet's version byte in the file header: 0 for Jet 3, 1 for Jet 4.
int headerVersion(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray head = f.read(0x15);
    return head.size() == 0x15 ? head[0x14] : -1;
}

// The local tables the catalog names, with the pages of their definitions.
std::map<QString, uint32_t> localTables(JetFile& file) {
    const TableLayout catalog = file.readTable(kCatalogPage);
    const int id = catalog.columnIndex("Id");
    const int type = catalog.columnIndex("Type");
    const int name = catalog.columnIndex("Name");
    EXPECT_TRUE(id >= 0 && type >= 0 && name >= 0);
    std::map<QString, uint32_t> out;
    if (id < 0 || type < 0 || name < 0)
        return out;
    RowScanner objects(file, catalog);
    std::vector<Value> object;
    while (objects.next(object)) {
        if (std::holds_alternative<int16_t>(object[type]) &&
            std::get<int16_t>(object[type]) == kLocalTable)
            out[std::get<QString>(object[name])] =
                uint32_t(std::get<int32_t>(object[id])) & 0x00FFFFFF;
    }
    return out;
}

TEST(JetFileLayout, CountsOfEveryTableAgreeWithItsColumnsAndRows) {
    int jet3Tables = 0;
    for (const QString& name : velmor::test::accessFileNames()) {
        SCOPED_TRACE(name.toStdString());
        const QString path = velmor::test::accessFile(name);
        JetFile file(path);
        // The Jet 3 files must take the Jet 3 paths.
        EXPECT_EQ(file.jet4(), !name.endsWith(QLatin1String("V1997.mdb")));
        EXPECT_EQ(headerVersion(path), file.jet4() ? 1 : 0);
        const auto tables = localTables(file);
        EXPECT_FALSE(tables.empty());
        for (const auto& [table, page] : tables) {
            SCOPED_TRACE(table.toStdString());
            const TableLayout layout = file.readTable(page);
            size_t variable = 0;
            for (const Column& c : layout.columns)
                variable += c.fixed() ? 0 : 1;
            EXPECT_EQ(layout.varColumns, variable);
            RowScanner scan(file, layout);
            std::vector<Value> row;
            uint32_t rows = 0;
            while (scan.next(row))
                ++rows;
            // Jet does not keep the count of some of its own tables (MSysQueries, MSysACEs)
            // up to date; mdbtools finds the same rows there.
            if (!table.startsWith(QLatin1String("MSys"))) {
                EXPECT_EQ(layout.rowCount, rows);
            }
        }
        if (!file.jet4())
            jet3Tables += int(tables.size());
    }
    EXPECT_GT(jet3Tables, 0);
}

// Jet 4 stores text in UTF-16, so a text column's length in bytes is twice the characters
// Jet 3 stores it in; every other column is the same in both.
TEST(JetFileLayout, JetThreeColumnsAreThoseOfTheJetFourTwins) {
    for (const QString base : {"compIndexTest", "indexTest", "queryTest", "test", "test2"}) {
        SCOPED_TRACE(base.toStdString());
        JetFile jet3(velmor::test::accessFile(base + "V1997.mdb"));
        JetFile jet4(velmor::test::accessFile(base + "V2000.mdb"));
        const auto tables3 = localTables(jet3);
        const auto tables4 = localTables(jet4);
        int compared = 0;
        for (const auto& [table, page] : tables3) {
            if (table.startsWith(QLatin1String("MSys")))
                continue;
            SCOPED_TRACE(table.toStdString());
            ASSERT_TRUE(tables4.count(table));
            const TableLayout old = jet3.readTable(page);
            const TableLayout current = jet4.readTable(tables4.at(table));
            ASSERT_EQ(old.columns.size(), current.columns.size());
            EXPECT_EQ(old.rowCount, current.rowCount);
            EXPECT_EQ(old.varColumns, current.varColumns);
            for (size_t i = 0; i < old.columns.size(); ++i) {
                const Column& a = old.columns[i];
                const Column& b = current.columns[i];
                SCOPED_TRACE(a.name.toStdString());
                EXPECT_EQ(a.name, b.name);
                EXPECT_EQ(a.type, b.type);
                EXPECT_EQ(a.fixed(), b.fixed());
                EXPECT_EQ(daoType(a.type) == dbText ? 2 * a.length : a.length, b.length);
                ++compared;
            }
        }
        EXPECT_GT(compared, 0);
    }
}

}  // namespace
