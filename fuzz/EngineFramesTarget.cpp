// The parent's side of the pipe: the engine starts a stand-in reader that sends the input
// as it is, builds the schema from it and reads every local table it lists. Whatever the
// bytes, the engine must end with a DaoError or a result, never a fault.

#include "Scratch.h"

#include "dao/mdb/MdbEngine.h"

#include <cstdint>

using namespace dao;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::writeScratch(".frames", data, size);
    dao::mdb::EngineOptions options;
    options.readerPath = QStringLiteral(VELMOR_SCRIPTED_READER);
    // The stand-in never stalls; a wait this long would be the parent's own fault.
    options.stallTimeoutMs = 10000;
    dao::mdb::Engine engine(options);
    try {
        auto db = engine.openDatabase(path);
        int opened = 0;
        for (const TableDef& t : db->schema().tableDefs) {
            if (!isLocalTable(t) || ++opened > 8)
                continue;
            try {
                auto rs = db->openRecordset(t.name);
                // Names equal but for letter case (a damaged catalog) all find the first.
                const size_t columns = db->schema().findTable(t.name)->fields.size();
                std::vector<Value> row;
                for (int i = 0; i < 1000 && rs->next(row); ++i) {
                    if (row.size() != columns)
                        __builtin_trap();
                }
            } catch (const DaoError&) {
            }
        }
    } catch (const DaoError&) {
    }
    return 0;
}
