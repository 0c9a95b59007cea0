// The parent's side of the pipe: the engine starts a stand-in reader that sends the input
// as it is, builds the schema from it and reads every local table it lists. Whatever the
// bytes, the engine must end with a DaoError or a result, never a fault.

#include "dao/mdb/MdbEngine.h"

#include <QFile>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>

using namespace dao;

namespace {

QString inputPath() {
    static const QString path = [] {
        const char* dir = std::getenv("TMPDIR");
        return QStringLiteral("%1/velmor-fuzz-frames-%2.bin")
            .arg(QString::fromLocal8Bit(dir && *dir ? dir : "/tmp"))
            .arg(::getpid());
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = inputPath();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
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
                std::vector<Value> row;
                for (int i = 0; i < 1000 && rs->next(row); ++i) {
                    if (row.size() != t.fields.size())
                        __builtin_trap();
                }
            } catch (const DaoError&) {
            }
        }
    } catch (const DaoError&) {
    }
    return 0;
}
