#include "app/Wiring.h"

#include "dao/mdb/MdbEngine.h"
#include "recordaccess/GenDBExtra.h"
#include "records/GenDBRecords.h"
#include "structure/GenDB.h"

namespace velmor {

Generators defaultGenerators() {
    return Generators{GenerateRecordsModule, GenerateExtraModule, GenerateStructureModule};
}

std::unique_ptr<dao::DBEngine> defaultEngine() {
    return std::make_unique<dao::mdb::Engine>();
}

}  // namespace velmor
