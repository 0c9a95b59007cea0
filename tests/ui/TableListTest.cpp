#include "support/FakeHost.h"
#include "ui/GenDBInterface.h"

#include "dao/InMemory.h"

#include <QListWidget>

#include <gtest/gtest.h>

namespace velmor::ui {
namespace {

using test::FakeHost;

QStringList entries(const QListWidget& list) {
    QStringList out;
    for (int i = 0; i < list.count(); ++i) {
        out << list.item(i)->text();
        EXPECT_EQ(list.item(i)->checkState(), Qt::Unchecked) << list.item(i)->text().toStdString();
        EXPECT_TRUE(list.item(i)->flags() & Qt::ItemIsUserCheckable);
    }
    return out;
}

const QString secondLine = QStringLiteral("\r\nGenDBInterface.retreiveTableList(DBpath As String)");

class TableList : public ::testing::Test {
  protected:
    dao::mem::Engine engine;
    QListWidget list;
    FakeHost host;

    void SetUp() override { list.addItem(QStringLiteral("left over")); }
};

TEST_F(TableList, ListsTheUserTablesInEngineOrder) {
    dao::mem::Content db;
    for (const char* name : {"Zebra", "MSysObjects", "msysLower", "MSy", "Alpha", "MSysACEs"})
        db.add(dao::mem::Table(QString::fromLatin1(name)));
    engine.put(QStringLiteral("/db/shop.mdb"), db);

    EXPECT_TRUE(retreiveTableList(QStringLiteral("/db/shop.mdb"), engine, list, host));
    EXPECT_EQ(entries(list), QStringList({"Zebra", "msysLower", "MSy", "Alpha"}));
    EXPECT_TRUE(host.warnings.isEmpty());
    EXPECT_EQ(host.busy, std::vector<bool>({true, false}));
}

TEST_F(TableList, OnlySystemTablesGiveAnEmptyList) {
    dao::mem::Content db;
    db.add(dao::mem::Table(QStringLiteral("MSysObjects")));
    engine.put(QStringLiteral("/db/empty.mdb"), db);
    EXPECT_TRUE(retreiveTableList(QStringLiteral("/db/empty.mdb"), engine, list, host));
    EXPECT_EQ(list.count(), 0);
}

TEST_F(TableList, BlankPathEmptiesTheListWithoutOpeningAnything) {
    for (const char* path : {"", "   "}) {
        list.addItem(QStringLiteral("left over"));
        EXPECT_TRUE(retreiveTableList(QString::fromLatin1(path), engine, list, host)) << path;
        EXPECT_EQ(list.count(), 0);
    }
    EXPECT_EQ(engine.openCount(), 0);
    EXPECT_TRUE(host.busy.empty());
    EXPECT_TRUE(host.warnings.isEmpty());
}

TEST_F(TableList, DatabaseThatCannotBeOpenedIsReported) {
    EXPECT_FALSE(retreiveTableList(QStringLiteral("/db/missing.mdb"), engine, list, host));
    ASSERT_EQ(host.warnings.size(), 1);
    // The fixed lines come first, then the engine's own account of the cause.
    EXPECT_EQ(host.warnings[0],
              QStringLiteral("Error during opening of databse for table info retrival:") +
                  secondLine +
                  QStringLiteral("\r\n\r\nThe database '/db/missing.mdb' does not exist."));
    EXPECT_EQ(list.count(), 0);
    ASSERT_FALSE(host.busy.empty());
    EXPECT_FALSE(host.busy.back());
}

// A database whose table definitions cannot be read.
class BrokenSchemaEngine : public dao::DBEngine {
    class Db : public dao::Database {
      public:
        const dao::Schema& schema() const override { throw dao::DaoError("damaged catalog"); }
        std::unique_ptr<dao::Recordset> openRecordset(const QString&) override { return {}; }
    };

  public:
    std::unique_ptr<dao::Database> openDatabase(const QString&) override {
        return std::make_unique<Db>();
    }
};

TEST_F(TableList, TableDefinitionsThatCannotBeReadAreReported) {
    BrokenSchemaEngine broken;
    EXPECT_FALSE(retreiveTableList(QStringLiteral("/db/bad.mdb"), broken, list, host));
    ASSERT_EQ(host.warnings.size(), 1);
    EXPECT_EQ(host.warnings[0], QStringLiteral("Unknown error:") + secondLine +
                                    QStringLiteral("\r\n\r\ndamaged catalog"));
    EXPECT_EQ(host.busy, std::vector<bool>({true, false}));
}

}  // namespace
}  // namespace velmor::ui
