// velmor-cli from end to end: a database written by jetwrite goes through the reader process
// and the structure generator, and the module on disk is compared with the expected text.

#include "support/Golden.h"
#include "support/VbModuleCheck.h"

#include <jetwrite/jetwrite.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

namespace jw = jetwrite;
using jw::Type;

// Something of everything the structure module carries: every field type, the field and
// table flags and properties, every index flag, relations with and without enforcement,
// queries and linked tables.
jw::Database trading() {
    jw::Database db;
    jw::Table& c = db.table("Customers");
    c.add(jw::field("CustomerID", Type::Long).autoInc())
        .add(jw::text("Name", 50).notNull().prop("Caption", "Customer name", Type::Memo))
        .add(jw::text("Region", 2)
                 .prop("AllowZeroLength", true, Type::Boolean)
                 .prop("DefaultValue", "\"NY\"", Type::Memo)
                 .prop("ValidationRule", "Len([Region])=2", Type::Memo)
                 .prop("ValidationText", "Two letters, \"NY\" for example", Type::Text))
        .add(jw::field("Joined", Type::DateTime).prop("DefaultValue", "Date()", Type::Memo))
        .add(jw::field("Active", Type::Boolean))
        .add(jw::field("Notes", Type::Memo).prop("Description", "Free text", Type::Text))
        .add(jw::field("Photo", Type::OLE))
        .add(jw::field("Site", Type::Memo).link())
        .add(jw::field("Key", Type::GUID));
    c.primaryKey({"CustomerID"});
    c.indexes.push_back(
        jw::Index{"ByName", {{"Name", false}, {"Region", true}}, false, false, true, true});
    c.prop("Description", "People who buy", Type::Memo)
        .prop("ValidationRule", "[Active] Or [Notes] Is Not Null", Type::Memo)
        .prop("ValidationText", "Inactive customers need a note", Type::Text);
    c.row({1, "Ann", "NY", "2024-02-29 08:30:00", true, "first", nullptr, "#http://a.example#",
           "{00112233-4455-6677-8899-aabbccddeeff}"});

    jw::Table& o = db.table("Orders");
    o.add(jw::field("OrderID", Type::Long).autoInc())
        .add(jw::field("CustomerID", Type::Long).notNull())
        .add(jw::field("Ordered", Type::DateTime))
        .add(jw::field("Total", Type::Currency).prop("DecimalPlaces", 2, Type::Byte));
    o.primaryKey({"OrderID"});
    o.row({1, 1, "2024-03-01", "12.5"});

    jw::Table& l = db.table("Order Lines");
    l.add(jw::field("OrderID", Type::Long))
        .add(jw::field("LineNo", Type::Integer))
        .add(jw::field("Qty", Type::Single))
        .add(jw::field("Weight", Type::Double))
        .add(jw::decimal("Amount", 12, 3))
        .add(jw::field("Flags", Type::Byte))
        .add(jw::binary("Tag", 8));
    l.primaryKey({"OrderID", "LineNo"});
    l.indexes.push_back(
        jw::Index{"Heaviest", {{"Weight", true}, {"Qty", false}}, false, true, true, false});
    l.index("Amounts", {"Amount"});

    db.relations.push_back(jw::Relation{"CustomersOrders",
                                        "Customers",
                                        "Orders",
                                        {{"CustomerID", "CustomerID"}},
                                        jw::kRelUpdateCascade | jw::kRelDeleteCascade});
    db.relations.push_back(jw::Relation{"OrdersOrder Lines",
                                        "Orders",
                                        "Order Lines",
                                        {{"OrderID", "OrderID"}},
                                        jw::kRelDontEnforce | jw::kRelLeft});

    jw::Query big;
    big.name = "Big Orders";
    big.parameters = {{"Least", Type::Currency, 0}};
    big.from = {{"Orders", "", ""}, {"Customers", "", ""}};
    big.joins = {{"Customers", "Orders", 1, "Customers.CustomerID = Orders.CustomerID"}};
    big.columns = {{"Customers.Name", "", "", 0}, {"Orders.Total", "", "", 0}};
    big.where = "(Orders.Total>=[Least])";
    big.orderBy = {{"Orders.Total", true}};
    db.queries.push_back(big);
    jw::Query raise;
    raise.name = "Raise";
    raise.type = jw::QueryType::Update;
    raise.from = {{"Orders", "", ""}};
    raise.columns = {{"[Total]*1.1", "", "Orders.Total", 0}};
    db.queries.push_back(raise);

    jw::Link archive;
    archive.name = "Old Orders";
    archive.database = "C:\\data\\archive.mdb";
    archive.foreignName = "Orders";
    db.links.push_back(archive);
    jw::Link remote;
    remote.name = "Accounts";
    remote.connect = "ODBC;DSN=crm;DATABASE=sales";
    remote.foreignName = "dbo.Accounts";
    remote.odbc = true;
    db.links.push_back(remote);
    return db;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

TEST(EndToEnd, StructureModuleOfAJetwriteDatabase) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("trading.mdb"));
    std::string err;
    ASSERT_TRUE(jw::write(trading(), db.toStdString(), &err)) << err;

    QProcess cli;
    cli.start(QStringLiteral(VELMOR_CLI),
              {QStringLiteral("--no-extra"), QStringLiteral("--no-records"), db});
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(cli.readAllStandardOutput()),
              QStringLiteral("wrote %1.bas\n").arg(QDir::toNativeSeparators(db)));
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.bas")}, QDir::Files),
              QStringList{QStringLiteral("trading.mdb.bas")});

    const QByteArray got = readAll(db + QStringLiteral(".bas"));
    EXPECT_TRUE(
        velmor::test::matchesGolden(got, QStringLiteral(VELMOR_E2E_DATA "/trading.expected.bas"),
                                    VELMOR_VERSION, "the structure module test of tests/e2e"));
    EXPECT_EQ(velmor::test::checkVbModule(got), QStringList());
}

}  // namespace
