#include "app/Wiring.h"

#ifdef VELMOR_HAVE_STRUCTURE
#include "structure/GenDB.h"
#endif
#ifdef VELMOR_HAVE_EXTRA
#include "recordaccess/GenDBExtra.h"
#endif
#ifdef VELMOR_HAVE_RECORDS
#include "records/GenDBRecords.h"
#endif
#ifdef VELMOR_HAVE_MDB
#include "dao/mdb/MdbEngine.h"
#endif

#include <stdexcept>

namespace velmor {

Generators defaultGenerators() {
    Generators g;
#ifdef VELMOR_HAVE_RECORDS
    g.records = GenerateRecordsModule;
#endif
#ifdef VELMOR_HAVE_EXTRA
    g.extra = GenerateExtraModule;
#endif
#ifdef VELMOR_HAVE_STRUCTURE
    g.structure = GenerateStructureModule;
#endif
    return g;
}

namespace {
class NoEngine : public dao::DBEngine {
  public:
    std::unique_ptr<dao::Database> openDatabase(const QString&) override {
        throw dao::DaoError("This build cannot read Access files.");
    }
};
}  // namespace

std::unique_ptr<dao::DBEngine> defaultEngine() {
#ifdef VELMOR_HAVE_MDB
    return std::make_unique<dao::mdb::Engine>();
#else
    return std::make_unique<NoEngine>();
#endif
}

}  // namespace velmor
