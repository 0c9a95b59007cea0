#pragma once

// The structure module (<database path>.bas, module VelmorDataBase): one procedure per
// table, query and relation that recreates it, and GenerateDatabase(DBPath), which creates
// the database file and calls them in the order written.

#include "core/Convert.h"
#include "core/ModuleWriter.h"

#include <QString>

namespace velmor {

// Writes the structure module of the database at dbPath to outPath. Throws on any failure
// (dao::DaoError, OutputError); the file at outPath then keeps its earlier content.
void GenerateStructureModule(Context& ctx, const QString& dbPath, const QString& outPath);

// What the writers below share during one run of GenerateStructureModule.
struct StructureWriter {
    Context& ctx;
    ModuleWriter& out;
    Progress& progress;
    Names& names;
    QString dbFolder;  // for Connect texts relative to the database

    // Appends a procedure that GenerateDatabase calls.
    void recordProcedure(const QString& name);
};

void WriteUsageBanner(ModuleWriter& out);
void WriteTableProcedures(StructureWriter& w, const dao::Schema& schema);
void WriteQueryProcedures(StructureWriter& w, const dao::Schema& schema);
void WriteRelationProcedures(StructureWriter& w, const dao::Schema& schema);
void WriteGenerateDatabaseFunction(StructureWriter& w);
// The lines of GenerateDatabase that prepare the caller's progress bar for stepCount steps.
void WriteProgressBarInit(ModuleWriter& out, int64_t stepCount);

}  // namespace velmor
