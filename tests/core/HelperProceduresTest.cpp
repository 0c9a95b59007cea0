// Cutting a procedure's body into helpers: runs within the budget, helpers named, declared
// and called as the caller says, and written as Private Subs or Functions after it.

#include "core/HelperProcedures.h"

#include "support/FakeHost.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmor {
namespace {

using test::readLines;

TEST(GroupByBudget, RunsFillUpToTheBudgetAndAnOversizedBlockStandsAlone) {
    const struct {
        const char* what;
        std::vector<qint64> sizes;
        std::vector<std::vector<size_t>> runs;
    } cases[] = {
        {"nothing", {}, {}},
        {"exactly the budget is one run", {40, 60}, {{0, 1}}},
        {"one byte over begins a run", {40, 61}, {{0}, {1}}},
        {"a block larger than the budget is a run of its own", {10, 250, 10}, {{0}, {1}, {2}}},
        {"greedy, in order", {50, 50, 50, 30, 80}, {{0, 1}, {2, 3}, {4}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(groupByBudget(c.sizes, 100), c.runs) << c.what;
}

TEST(RunCutter, AskedFirstLetsTheCallerRemakeABlockForTheNextRun) {
    RunCutter cutter(100);
    EXPECT_FALSE(cutter.full(1000)) << "an empty run takes any block";
    cutter.add(70);
    EXPECT_FALSE(cutter.full(30));
    EXPECT_TRUE(cutter.full(31));
    // The block is made again, smaller, for the run it now begins.
    cutter.cut();
    cutter.add(20);
    cutter.place(90);
    cutter.place(5);
    EXPECT_EQ(cutter.runs(), (std::vector<size_t>{1, 1, 2}));
}

TEST(SplitByBudget, KeepsEveryLineInOrderWithinTheBudget) {
    QStringList lines;
    for (int i = 0; i < 50; ++i)
        lines << QString(i % 7 * 10, u'x') + QString::number(i);
    const qint64 budget = 200;
    QStringList joined;
    for (const QStringList& run : splitByBudget(lines, budget)) {
        EXPECT_TRUE(run.size() == 1 || textBytes(run) <= budget) << run.join(u'|').toStdString();
        joined << run;
    }
    EXPECT_EQ(joined, lines);
    // A block of several lines stays whole.
    const std::vector<QStringList> blocks{{"a", "b"}, {QString(300, u'c')}, {"d", "e"}};
    EXPECT_EQ(splitByBudget(blocks, 10),
              (std::vector<QStringList>{{"a", "b"}, {QString(300, u'c')}, {"d", "e"}}));
}

TEST(HelperProcedures, MovedLinesAreCalledInOrderAndWrittenAfterTheProcedure) {
    QTemporaryDir dir;
    const QString path = dir.filePath("m.bas");
    RunState run;
    run.pblGeneratedBy = QStringLiteral("stamp");

    HelperProcedures kept = HelperProcedures::of(QStringLiteral("OpenDatabase"));
    EXPECT_EQ(kept.take({"  a", "  b"}, false), (QStringList{"  a", "  b"}));
    EXPECT_TRUE(kept.empty()) << "nothing moves unless asked";

    int n = 0;
    HelperProcedures helpers([&] { return QStringLiteral("part%1").arg(++n); });
    EXPECT_TRUE(helpers.canMove());
    EXPECT_FALSE(HelperProcedures().canMove());
    const QStringList calls = helpers.move(QStringList{"  s = 1", "  s = s & 2", "  s = s & 3"}, 22,
                                           QStringLiteral("s As String"), QStringLiteral("s"));
    EXPECT_EQ(calls, (QStringList{"  part1 s", "  part2 s"}));
    helpers.add({QStringLiteral("seek1"),
                 QStringLiteral("Optional a_ as Variant"),
                 QStringLiteral("Variant"),
                 {QStringLiteral("  seek1 = 1")}});
    EXPECT_EQ(HelperProcedures::call(QStringLiteral("x")), "  x");

    HelperProcedures of = HelperProcedures::of(QStringLiteral("GenerateDatabase"));
    EXPECT_EQ(of.take({"  t1", "  t2"}, true), (QStringList{"  GenerateDatabase_1"}));
    {
        ModuleWriter w(path, run);
        helpers.write(w);
        of.write(w);
        w.close();
    }
    const QStringList expected{
        "Private Sub part1(s As String)",
        "  'Sub \"part1\" stamp",
        "",
        "",
        "  s = 1",
        "  s = s & 2",
        "",
        "End Sub",
        "",
        "Private Sub part2(s As String)",
        "  'Sub \"part2\" stamp",
        "",
        "",
        "  s = s & 3",
        "",
        "End Sub",
        "",
        "Private Function seek1(Optional a_ as Variant) as Variant",
        "  'Function \"seek1\" stamp",
        "",
        "",
        "  seek1 = 1",
        "",
        "End Function",
        "",
        "Private Sub GenerateDatabase_1()",
        "  'Sub \"GenerateDatabase_1\" stamp",
        "",
        "",
        "  t1",
        "  t2",
        "",
        "End Sub",
        "",
    };
    EXPECT_EQ(readLines(path), expected);
}

TEST(HelperProcedures, TruncateForgetsTheHelpersOfABlockMadeAgainElsewhere) {
    int n = 0;
    HelperProcedures helpers([&] { return QStringLiteral("h%1").arg(++n); });
    helpers.move(QStringList{"  a"}, 100);
    const size_t before = helpers.size();
    helpers.move(QStringList{"  b", "  c"}, 4);
    EXPECT_EQ(helpers.size(), before + 2);
    helpers.truncate(before);
    EXPECT_EQ(helpers.size(), before);
    HelperProcedures all;
    all.append(helpers);
    all.append(helpers);
    EXPECT_EQ(all.size(), 2 * before);
}

}  // namespace
}  // namespace velmor
