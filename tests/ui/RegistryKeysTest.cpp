#include "WindowFixture.h"

#include "ui/RegistryKeys.h"

namespace velmor::ui {
namespace {

using test::WindowTest;

TEST_F(WindowTest, CommonSettingsStoreOnlyNonEmptyValues) {
    using Setting = QString (*)(const QString&);
    const struct {
        Setting setting;
        const char* key;
    } settings[] = {{LastPathSetting, "Common/LastPath"},
                    {LastFileNameSetting, "Common/LastFileName"}};
    for (const auto& s : settings) {
        SCOPED_TRACE(s.key);
        EXPECT_EQ(s.setting(QString()), QString());
        EXPECT_FALSE(store().contains(s.key));
        EXPECT_EQ(s.setting("/data/a b"), QStringLiteral("/data/a b"));
        EXPECT_EQ(s.setting(QString()), QStringLiteral("/data/a b"));
        EXPECT_EQ(store().value(s.key).toString(), QStringLiteral("/data/a b"));
    }
}

TEST_F(WindowTest, ForgettingADatabaseRemovesBothOfItsSections) {
    const QString shop = QStringLiteral("/data/shop.mdb");
    const QString other = QStringLiteral("/data/shop.mdb.old");
    const struct {
        bool tables, boxes;
    } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const auto& c : cases) {
        {
            QSettings s = store();
            s.clear();
            if (c.tables)
                s.setValue(settingsName(shop) + "/Customers", "True");
            if (c.boxes)
                s.setValue(settingsName(shop) + "/CheckBoxesStatus/chkGenerateDB", "0");
            s.setValue(settingsName(other) + "/Customers", "True");
            s.setValue("Common/LastPath", "/data");
        }
        ForgetDatabaseSettings(shop);
        QStringList keys = store().allKeys();
        keys.sort();
        EXPECT_EQ(keys, QStringList({settingsName(other) + "/Customers", "Common/LastPath"}))
            << c.tables << c.boxes;
    }
}

TEST(SettingsName, KeepsEveryNameOneDistinctSection) {
    const QString names[] = {"/data/shop.mdb", "%2Fdata%2Fshop.mdb", "\\data\\shop.mdb",
                             "data/shop.mdb",  "Sales/Returns",      "Sales%2FReturns"};
    QStringList made;
    for (const QString& n : names) {
        const QString s = settingsName(n);
        EXPECT_FALSE(s.contains(u'/') || s.contains(u'\\')) << s.toStdString();
        EXPECT_FALSE(made.contains(s)) << s.toStdString();
        made << s;
    }
    EXPECT_EQ(settingsName("Customers"), QStringLiteral("Customers"));
}

}  // namespace
}  // namespace velmor::ui
