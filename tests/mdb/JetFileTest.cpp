// The reader's page layer on the real Access files of both formats: the counts a table
// definition holds agree with its columns and with the rows its pages hold. A count read at
// the wrong place need not show in the records of these files (a table of fixed columns only
// is where the count of variable columns matters), so it is checked here where it is read.

#include "dao/mdb/reader/JetFile.h"

#include "support/AccessFiles.h"

#include <gtest/gtest.h>

#include <QFile>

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

TEST(JetFileLayout, CountsOfEveryTableAgreeWithItsColumnsAndRows) {
    int jet3Tables = 0;
    for (const QString& name : velmor::test::accessFileNames()) {
        SCOPED_TRACE(name.toStdString());
        const QString path = velmor::test::accessFile(name);
        JetFile file(path);
        // The Jet 3 files must take the Jet 3 paths.
        EXPECT_EQ(file.jet4(), !name.endsWith(QLatin1String("V1997.mdb")));
        EXPECT_EQ(headerVersion(path), file.jet4() ? 1 : 0);

        const TableLayout catalog = file.readTable(kCatalogPage);
        const int id = catalog.columnIndex("Id");
        const int type = catalog.columnIndex("Type");
        const int objectName = catalog.columnIndex("Name");
        ASSERT_GE(id, 0);
        ASSERT_GE(type, 0);
        ASSERT_GE(objectName, 0);
        RowScanner objects(file, catalog);
        std::vector<Value> object;
        int tables = 0;
        while (objects.next(object)) {
            if (!std::holds_alternative<int16_t>(object[type]) ||
                std::get<int16_t>(object[type]) != kLocalTable)
                continue;
            const QString table = std::get<QString>(object[objectName]);
            SCOPED_TRACE(table.toStdString());
            const TableLayout layout =
                file.readTable(uint32_t(std::get<int32_t>(object[id])) & 0x00FFFFFF);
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
            ++tables;
        }
        EXPECT_GT(tables, 0);
        if (!file.jet4())
            jet3Tables += tables;
    }
    EXPECT_GT(jet3Tables, 0);
}

}  // namespace
