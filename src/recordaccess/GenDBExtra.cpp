#include "recordaccess/GenDBExtra.h"

#include "core/HelperProcedures.h"
#include "recordaccess/ExtraCommon.h"

namespace velmor {

namespace {

const QString kSeparator = u'\'' + QString(70, u'*');
const QString kDatabaseVar = QStringLiteral("\u00B0pblDatabase");

void writeHeader(ExtraRun& x) {
    ModuleWriter& o = x.out;
    o.EmitLine(QStringLiteral("Attribute VB_Name = ") + pblQuote + QStringLiteral("VelmorExtra") +
               pblQuote);
    o.EmitLine(kSeparator);
    o.EmitLine(QStringLiteral("'* ") + x.run.pblGeneratedBy);
    o.EmitLine(kSeparator);
    o.EmitLine(QStringLiteral(
        "'* Here we provide a set of functions that lets you manipulate the databse"));
    o.EmitLine(QStringLiteral("'* generated with Velmor!"));
    o.EmitLine(kSeparator);
    o.EmitLine(QStringLiteral("'"));
    o.EmitLine(QStringLiteral("Option Explicit"));
    o.EmitLine(QStringLiteral("Public pblDatabasePath As String"));
    o.EmitLine(QStringLiteral("Public ") + kDatabaseVar + QStringLiteral(" As Database"));
    for (const dao::TableDef& t : x.db.schema().tableDefs) {
        if (dao::isSystemTable(t))
            continue;
        o.EmitLine(QStringLiteral("Public ") + x.names.recordsetVar(t.name) +
                   QStringLiteral(" as RecordSet"));
    }
    o.EmitLine(QStringLiteral("'"));
    o.EmitLine(QStringLiteral(
        "'NOTE: in the following functions, each parameter name has a trailing underscore "));
    o.EmitLine(
        QStringLiteral("' to prevent generation of names that are proprietary of Visual Basic:"));
    o.EmitLine(QStringLiteral("' for example, ") + pblQuote + QStringLiteral("then") + pblQuote +
               QStringLiteral(" could be the name of the field of a table"));
    o.EmitLine(QStringLiteral(
        "' inside a database, but it cannot be used as a variable name in Visual Basic!"));
    o.EmitLine(QStringLiteral("'"));
    o.EmitLine(QString());
}

// The error and success tail that both functions share.
void writeOutcome(ModuleWriter& o, const QString& function) {
    o.EmitLine(pblIndent + QStringLiteral("GoTo DbOK"));
    o.EmitLine(QStringLiteral("Err:"));
    o.EmitLine(pblIndent + QStringLiteral("'error occurred..."));
    o.EmitLine(pblIndent + function + QStringLiteral(" = False"));
    o.EmitLine(pblIndent + QStringLiteral("GoTo EndTest"));
    o.EmitLine(QStringLiteral("DbOK:"));
    o.EmitLine(pblIndent + QStringLiteral("'everything ok"));
    o.EmitLine(pblIndent + function + QStringLiteral(" = True"));
    o.EmitLine(QStringLiteral("EndTest:"));
    o.EmitLine(QString());
    o.EmitLine(QStringLiteral("End Function"));
}

}  // namespace

void WriteOpenCloseFunctions(ExtraRun& x) {
    ModuleWriter& o = x.out;
    const auto& tables = x.db.schema().tableDefs;
    o.EmitLine(QStringLiteral("public Function OpenDatabase(dbpath As String) As Boolean"));
    o.EmitLine(pblIndent + QStringLiteral("'Function ") + pblQuote +
               QStringLiteral("OpenDatabase") + pblQuote + u' ' + x.run.pblGeneratedBy);
    o.EmitLine(QString());
    o.EmitLine(pblIndent + QStringLiteral("On Error GoTo Err"));
    o.EmitLine(pblIndent + QStringLiteral("'opening database"));
    o.EmitLine(pblIndent + QStringLiteral("pblDatabasePath = dbpath"));
    // The password goes in as a literal, so a quote in it cannot end the string early.
    o.EmitLine(pblIndent + QStringLiteral("Set ") + kDatabaseVar +
               QStringLiteral(" = DBEngine.OpenDatabase(dbpath, false, false,") +
               vbString(x.run.pblPasswordClause) + u')');
    o.EmitLine(QString());
    o.EmitLine(pblIndent + QStringLiteral("'opening tables (Warning: in an ODBC environment, only "
                                          "one table open at time is allowed!)"));
    QStringList opens, closes;
    for (const dao::TableDef& t : tables) {
        if (dao::isSystemTable(t))
            continue;
        const QString rs = x.names.recordsetVar(t.name);
        opens << pblIndent + QStringLiteral("set ") + rs + QStringLiteral(" = ") + kDatabaseVar +
                     QStringLiteral(".OpenRecordset(") + vbString(t.name) + u')';
        closes << pblIndent + rs + QStringLiteral(".close");
    }
    // Thousands of tables would take the two functions past VB's limit on one procedure;
    // their statements then go into helpers, whose errors the functions' handlers catch.
    HelperProcedures openHelpers = HelperProcedures::of(QStringLiteral("OpenDatabase"));
    for (const QString& line : openHelpers.take(opens, textBytes(opens) > kProcedureBudget))
        o.EmitLine(line);
    writeOutcome(o, QStringLiteral("OpenDatabase"));
    o.EmitLine(QString());

    o.EmitLine(QStringLiteral("public Function CloseDatabase() As Boolean"));
    o.EmitLine(pblIndent + QStringLiteral("'Function ") + pblQuote +
               QStringLiteral("CloseDatabase") + pblQuote + u' ' + x.run.pblGeneratedBy);
    o.EmitLine(QString());
    o.EmitLine(pblIndent + QStringLiteral("On Error GoTo Err"));
    o.EmitLine(pblIndent + QStringLiteral("'closing tables"));
    HelperProcedures closeHelpers = HelperProcedures::of(QStringLiteral("CloseDatabase"));
    for (const QString& line : closeHelpers.take(closes, textBytes(closes) > kProcedureBudget))
        o.EmitLine(line);
    o.EmitLine(QString());
    o.EmitLine(pblIndent + QStringLiteral("'closing database"));
    o.EmitLine(pblIndent + kDatabaseVar + QStringLiteral(".Close"));
    writeOutcome(o, QStringLiteral("CloseDatabase"));
    openHelpers.write(o);
    closeHelpers.write(o);
}

ModuleStats GenerateExtraModule(const Context& ctx, const QString& outPath,
                                const RecordFunctionFlags& flags) {
    const dao::Schema& schema = ctx.db.schema();
    ModuleWriter out(outPath, ctx.run);
    Progress progress(ctx.host);
    ExtraRun x{out, ctx.db, ctx.names, ctx.run, progress};

    writeHeader(x);
    WriteOpenCloseFunctions(x);

    enum { Add, Delete, Read, Seek, Edit };
    // Only the kinds that are written count, so the bar ends exactly at its maximum.
    int64_t kinds = 0;
    for (int f : flags)
        kinds += f == 1 ? 1 : 0;
    progress.start(int64_t(schema.tableDefs.size()) * kinds);

    if (flags[Add] == 1)
        WriteAddRecFunctions(x);
    if (flags[Read] == 1)
        WriteReadRecFunctions(x);
    if (flags[Delete] == 1)
        WriteDelRecFunctions(x);
    if (flags[Seek] == 1)
        WriteSeekRecFunctions(x);
    if (flags[Edit] == 1)
        WriteEditRecFunctions(x);

    out.close();
    progress.reset();
    return out.stats();
}

}  // namespace velmor
