#include "ui/WindowUtils.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace velmor::ui {
namespace {

TEST(FileNameOf, TakesTheTextAfterTheLastSeparator) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"", ""},       {"shop.mdb", "shop.mdb"},  {"/data/shop.mdb", "shop.mdb"},
        {"/data/", ""}, {"/shop.mdb", "shop.mdb"}, {"rel/dir/a b.mdb", "a b.mdb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileNameOf(QString::fromUtf8(c.path)), QString::fromUtf8(c.name)) << c.path;
}

TEST(FolderOf, TakesTheTextBeforeTheLastSeparator) {
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/data/shop.mdb", "/data"}, {"/shop.mdb", "/"}, {"/a/b/c.mdb", "/a/b"},
        {"rel/c.mdb", "rel"},        {"c.mdb", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderOf(QString::fromUtf8(c.path)), QString::fromUtf8(c.folder)) << c.path;
}

TEST(FileExists, OnlyForAnOrdinaryFileNamedExactly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"Shop.mdb", ".hidden.mdb"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.mdb")));

    const struct {
        QString path;
        bool exists;
    } cases[] = {
        {dir.filePath("Shop.mdb"), true},
        {dir.filePath("shop.mdb"), false},  // letter case differs
        {dir.filePath("S*.mdb"), false},    // wildcards are not patterns
        {dir.filePath("Sho?.mdb"), false},
        {dir.filePath("folder.mdb"), false},  // a folder is not a file
        {dir.path() + "/", false},            // no name part
        {dir.filePath("gone.mdb"), false},
        {dir.filePath("missing/Shop.mdb"), false},
        {dir.filePath(".hidden.mdb"), true},  // a leading dot is a convention, not an attribute
        {QString(), false},
        {QString(QChar(0)) + "x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileExists(c.path), c.exists) << c.path.toStdString();
}

TEST(CheckValue, ReadsAndSetsTheThreeStates) {
    QCheckBox box;
    for (int v : {1, 0, 2, 1, 0}) {
        setCheckValue(box, v);
        EXPECT_EQ(checkValue(box), v);
    }
    // Back from greyed, a click only toggles between the two ordinary values.
    setCheckValue(box, 2);
    setCheckValue(box, 0);
    EXPECT_FALSE(box.isTristate());
}

TEST(CentreForm, PutsTheWindowInTheMiddleOfTheScreen) {
    QWidget w;
    w.resize(200, 100);
    CentreForm(w);
    const QRect screen = w.screen()->geometry();
    const QRect frame = w.frameGeometry();
    EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), 1);
}

}  // namespace
}  // namespace velmor::ui
