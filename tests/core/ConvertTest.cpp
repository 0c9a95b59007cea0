#include "core/Convert.h"

#include "core/ModuleWriter.h"
#include "dao/InMemory.h"
#include "support/FakeHost.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmor {
namespace {

class ConvertTest : public ::testing::Test {
  protected:
    test::FakeHost host;
    dao::mem::Engine engine;
    RunState run;
    QStringList calls;
    Generators gens;

    void SetUp() override {
        host.texts[TextBox::DBPath] = QStringLiteral("/db/shop.mdb");
        host.texts[TextBox::ExtraCodeBasPath] = QStringLiteral("/db/shop.mdb.Extra.bas");
        host.texts[TextBox::VelmorBasPath] = QStringLiteral("/db/shop.mdb.bas");
        host.tables = {{"Customers", true}, {"Orders", false}};
        gens.records = [this](Context&, const QString& db, const QString& out) {
            calls << "records " + db + " " + out + " " + host.convertCaptions.back();
        };
        gens.extra = [this](Context&, const QString& db, const QString& out,
                            const RecordFunctionFlags& f) {
            calls << QStringLiteral("extra %1 %2 %3%4%5%6%7")
                         .arg(db, out)
                         .arg(f[0])
                         .arg(f[1])
                         .arg(f[2])
                         .arg(f[3])
                         .arg(f[4]);
        };
        gens.structure = [this](Context& ctx, const QString& db, const QString& out) {
            calls << "structure " + db + " " + out + " steps " +
                         QString::number(ctx.run.pblProgressStepCount);
        };
    }
    ConvertResult convert() { return ConvertClick(host, engine, run, gens); }
};

TEST_F(ConvertTest, PasswordIsCheckedFirstAndChangesNothing) {
    host.checks[Check::Encrypt] = 1;
    host.checks[Check::GenerateDB] = 1;
    host.texts[TextBox::Password] = QStringLiteral("   ");
    host.texts[TextBox::DBPath] = QString();
    run.pblPasswordClause = QStringLiteral("old");
    run.pblSelectedTables.add(QStringLiteral("Old"), true);
    EXPECT_EQ(convert(), ConvertResult::Refused);
    EXPECT_EQ(host.warnings, QStringList{"Please specify a password for encryption!"});
    EXPECT_EQ(run.pblPasswordClause, "old");
    EXPECT_TRUE(run.pblSelectedTables.find(QStringLiteral("Old")).has_value());
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(host.busy.empty());
}

TEST_F(ConvertTest, RefusesPasswordsThatCannotBeWrittenOrUsed) {
    host.checks[Check::Encrypt] = 1;
    host.checks[Check::GenerateDB] = 1;
    for (const QString& bad : {QStringLiteral("a;b"), QStringLiteral("tab\there"),
                               QStringLiteral("\u03a9mega"), QString(21, u'x')}) {
        host.warnings.clear();
        host.texts[TextBox::Password] = bad;
        EXPECT_EQ(convert(), ConvertResult::Refused) << bad.toStdString();
        ASSERT_EQ(host.warnings.size(), 1);
        EXPECT_TRUE(host.warnings[0].startsWith("The password can have at most 20"));
    }
    EXPECT_TRUE(calls.isEmpty());
    host.texts[TextBox::Password] = QString(20, u'x') + QStringLiteral("  ");
    EXPECT_EQ(convert(), ConvertResult::Done);
}

TEST_F(ConvertTest, ClausesFollowTheEncryptOption) {
    host.texts[TextBox::Password] = QStringLiteral("  se cret ");
    host.checks[Check::Encrypt] = 1;
    EXPECT_EQ(convert(), ConvertResult::Done);
    EXPECT_EQ(run.pblPasswordClause, ";pwd=se cret");
    EXPECT_EQ(run.pblEncryptClause, ",dbEncrypt");
    host.checks[Check::Encrypt] = 2;  // only exactly 1 counts as on
    EXPECT_EQ(convert(), ConvertResult::Done);
    EXPECT_EQ(run.pblPasswordClause, "");
    EXPECT_EQ(run.pblEncryptClause, "");
}

TEST_F(ConvertTest, MissingPathWarnsAfterCollectingTheTables) {
    host.texts[TextBox::DBPath] = QString();
    host.checks[Check::GenerateDB] = 1;
    EXPECT_EQ(convert(), ConvertResult::Refused);
    EXPECT_EQ(host.warnings, QStringList{"You should specify the source DataBase name!"});
    EXPECT_EQ(run.pblSelectedTables.find(QStringLiteral("customers")), std::optional<bool>(true));
    EXPECT_EQ(run.pblSelectedTables.find(QStringLiteral("ORDERS")), std::optional<bool>(false));
    EXPECT_FALSE(run.pblSelectedTables.find(QStringLiteral("Other")).has_value());
    EXPECT_FALSE(run.pblSelectedTables.isSelected(QStringLiteral("Other")));
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(ConvertTest, RunsTheGeneratorsInTheirFixedOrder) {
    host.checks = {{Check::RecordCode, 1}, {Check::ExtraCode, 1},   {Check::GenerateDB, 1},
                   {Check::AddRecords, 1}, {Check::SeekRecords, 1}, {Check::EditRecords, 2}};
    run.pblProgressStepCount = 99;
    gens.records = [this](Context& ctx, const QString& db, const QString& out) {
        ctx.run.pblProgressStepCount += 3;
        calls << "records " + db + " " + out + " " + host.convertCaptions.back();
    };
    EXPECT_EQ(convert(), ConvertResult::Done);
    EXPECT_EQ(calls, (QStringList{
                         "records /db/shop.mdb /db/shop.mdb.Records.bas GENERATING RECORDS CODE...",
                         "extra /db/shop.mdb /db/shop.mdb.Extra.bas 10012",
                         "structure /db/shop.mdb /db/shop.mdb.bas steps 3",
                     }));
    EXPECT_EQ(host.convertCaptions,
              (QStringList{"GENERATING RECORDS CODE...", "GENERATING EXTRA FUNCTIONS CODE...",
                           "GENERATING DATABASE CODE...", "GENERATE VB CODE!"}));
    EXPECT_EQ(host.busy, (std::vector<bool>{true, false}));
    EXPECT_EQ(host.convertEnabled, (std::vector<bool>{false, true}));
    EXPECT_TRUE(host.warnings.isEmpty());
}

TEST_F(ConvertTest, NothingOnWritesNothing) {
    host.checks = {{Check::ExtraCode, 1}};  // no record-function kind on
    EXPECT_EQ(convert(), ConvertResult::Done);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(host.busy, (std::vector<bool>{true, false}));
    EXPECT_EQ(host.convertEnabled, (std::vector<bool>{false, true}));
}

TEST_F(ConvertTest, AFailingGeneratorStopsTheRunAndIsNamed) {
    host.checks = {{Check::RecordCode, 1}, {Check::GenerateDB, 1}};
    gens.records = [](Context&, const QString&, const QString&) {
        throw dao::DaoError("The database is damaged.");
    };
    EXPECT_EQ(convert(), ConvertResult::Failed);
    ASSERT_EQ(host.warnings.size(), 1);
    EXPECT_TRUE(host.warnings[0].contains("records module")) << host.warnings[0].toStdString();
    EXPECT_TRUE(host.warnings[0].contains("shop.mdb.Records.bas"));
    EXPECT_TRUE(host.warnings[0].contains("The database is damaged."));
    EXPECT_TRUE(calls.isEmpty()) << "the structure module is not written after a failure";
    EXPECT_EQ(host.convertCaptions.back(), "GENERATE VB CODE!");
    EXPECT_EQ(host.progressCaptions.back(), "Objects done: ");
    EXPECT_EQ(host.busy.back(), false);
    EXPECT_EQ(host.convertEnabled.back(), true);
}

TEST_F(ConvertTest, ReportsBinaryValuesLeftOut) {
    host.checks = {{Check::RecordCode, 1}};
    gens.records = [](Context& ctx, const QString&, const QString&) {
        ctx.run.binaryValuesLeftOut = 3;
    };
    EXPECT_EQ(convert(), ConvertResult::Done);
    ASSERT_EQ(host.notes.size(), 1);
    EXPECT_TRUE(host.notes[0].startsWith("3 binary")) << host.notes[0].toStdString();
}

// A module Visual Basic cannot load is still written, and the user hears of it; one at the
// limit passes quietly.
TEST_F(ConvertTest, ReportsAModuleTooLongForVisualBasic) {
    host.checks = {{Check::RecordCode, 1}, {Check::GenerateDB, 1}};
    gens.records = [](Context& ctx, const QString&, const QString& out) {
        ModuleWriter w(out, ctx.run);
        for (qint64 i = 0; i < kMaxModuleLines + 1; ++i)
            w.EmitLine(QStringLiteral("'"));
        w.close();
    };
    gens.structure = [](Context& ctx, const QString&, const QString& out) {
        ModuleWriter w(out, ctx.run);
        for (qint64 i = 0; i < kMaxModuleLines; ++i)
            w.EmitLine(QStringLiteral("'"));
        w.close();
    };
    QTemporaryDir dir;
    host.texts[TextBox::DBPath] = dir.filePath(QStringLiteral("shop.mdb"));
    host.texts[TextBox::VelmorBasPath] = dir.filePath(QStringLiteral("shop.mdb.bas"));
    EXPECT_EQ(convert(), ConvertResult::Done) << host.warnings.join(u'\n').toStdString();
    ASSERT_EQ(host.notes.size(), 1);
    EXPECT_TRUE(host.notes[0].startsWith("The records module (")) << host.notes[0].toStdString();
    EXPECT_TRUE(host.notes[0].contains("has 65535 lines, more than the 65534"))
        << host.notes[0].toStdString();
}

}  // namespace
}  // namespace velmor
