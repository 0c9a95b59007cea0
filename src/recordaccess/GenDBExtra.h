#pragma once

// The record-access module, <database path>.Extra.bas (module VelmorExtra): OpenDatabase
// and CloseDatabase, and per local table the procedures that add, read, delete, seek and
// edit its records through a recordset the module keeps open.

#include "core/Convert.h"
#include "core/ModuleWriter.h"

namespace velmor {

// Writes the whole module. A kind is written only when its flag (add, delete, read, seek,
// edit) is exactly 1. Failures of the database or of the output pass to the caller.
ModuleStats GenerateExtraModule(const Context& ctx, const QString& outPath,
                                const RecordFunctionFlags& flags);

// What the writers of one run share.
struct ExtraRun {
    ModuleWriter& out;
    const dao::Database& db;
    Names& names;
    const RunState& run;
    Progress& progress;
};

void WriteOpenCloseFunctions(ExtraRun& x);
// Each kind writer advances the progress once per entry of TableDefs, skipped tables
// included, and writes one procedure per local table.
void WriteAddRecFunctions(ExtraRun& x);
void WriteReadRecFunctions(ExtraRun& x);
void WriteDelRecFunctions(ExtraRun& x);
void WriteSeekRecFunctions(ExtraRun& x);
void WriteEditRecFunctions(ExtraRun& x);
// The values SeekRecOf takes: the key fields, then the other indexed fields. More than VB
// takes parameters come in one array.
size_t SeekRecParameterCount(const dao::TableDef& table);

// The caption suffixes of the five kinds.
inline const QString kAddRecSuffix = QStringLiteral(" (add record functions)");
inline const QString kReadRecSuffix = QStringLiteral(" (read record functions)");
inline const QString kDelRecSuffix = QStringLiteral(" (delete record functions)");
inline const QString kSeekRecSuffix = QStringLiteral(" (seek record functions)");
inline const QString kEditRecSuffix = QStringLiteral(" (edit record functions)");

}  // namespace velmor
