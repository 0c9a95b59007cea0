// Prints what the engine presents of a database, for people comparing it with mdbtools.

#include "MdbTestSupport.h"
#include "dao/mdb/MdbEngine.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mdb-dump DATABASE [--records]\n");
        return 2;
    }
    const bool records = argc > 2 && QString::fromLocal8Bit(argv[2]) == "--records";
    try {
        dao::mdb::Engine engine;
        auto db = engine.openDatabase(QString::fromLocal8Bit(argv[1]));
        std::fputs(mdbtest::describe(db->schema()).toUtf8().constData(), stdout);
        if (records) {
            for (const dao::TableDef& t : db->schema().tableDefs) {
                if (!dao::isLocalTable(t))
                    continue;
                auto rs = db->openRecordset(t.name);
                std::printf("records of %s (%lld)\n", qPrintable(t.name),
                            static_cast<long long>(rs->recordCount()));
                std::vector<dao::Value> row;
                while (rs->next(row))
                    std::printf("  %s\n", qPrintable(mdbtest::describeRow(row)));
            }
        }
    } catch (const dao::DaoError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
