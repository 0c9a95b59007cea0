#pragma once

// The conversion driver: the Click of the window's "GENERATE VB CODE!" button, shared by
// the window and the command line through the Host interface.

#include "core/Host.h"
#include "core/Names.h"
#include "core/PublicVariables.h"
#include "dao/Model.h"

#include <array>
#include <functional>

namespace velmor {

// What a generator works with during one conversion.
struct Context {
    Host& host;
    dao::DBEngine& engine;
    RunState& run;

    // The identifiers for this database, made by the first generator that asks.
    Names& names(const dao::Schema& schema);
};

// The record-function flags in the driver's order: add, delete, read, seek, edit.
using RecordFunctionFlags = std::array<int, 5>;

// The three generators. One left empty is not run (as when its option is off).
struct Generators {
    std::function<void(Context&, const QString& dbPath, const QString& outPath)> records;
    std::function<void(Context&, const QString& dbPath, const QString& outPath,
                       const RecordFunctionFlags& flags)>
        extra;
    std::function<void(Context&, const QString& dbPath, const QString& outPath)> structure;
};

// Whether a password can stand in the generated code: inside a VB string constant (no
// control characters), in a DAO connect text (no ';') and within Jet's 20 characters.
bool isUsablePassword(const QString& password);

// Rebuilds pblSelectedTables from the table list.
void CollectSelectedTables(Host& host, RunState& run);

enum class ConvertResult { Done, Refused, Failed };

// Runs one conversion. Refused: a warning about the request was shown and nothing was
// written. Failed: a generator failed; the warning names the module and the cause, the
// remaining generators were not run and the earlier output of the failing one was kept.
ConvertResult ConvertClick(Host& host, dao::DBEngine& engine, RunState& run,
                           const Generators& generators);

}  // namespace velmor
