#pragma once

// What the tests of whole conversions share: a host that asks for all three modules beside
// the database, the three generators, and the VB check of the modules written.

#include "recordaccess/GenDBExtra.h"
#include "records/GenDBRecords.h"
#include "structure/GenDB.h"
#include "support/FakeHost.h"
#include "support/VbModuleCheck.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace velmor::test {

// Ticks the three modules and the adding of records, names the modules after dbPath and
// lists the tables, each ticked but "Unticked".
inline void askForThreeModules(FakeHost& host, const QString& dbPath, const QStringList& tables) {
    host.checks = {{Check::GenerateDB, 1},
                   {Check::ExtraCode, 1},
                   {Check::RecordCode, 1},
                   {Check::AddRecords, 1}};
    host.texts = {{TextBox::DBPath, dbPath},
                  {TextBox::ExtraCodeBasPath, dbPath + ".Extra.bas"},
                  {TextBox::VelmorBasPath, dbPath + ".bas"}};
    for (const QString& t : tables)
        host.tables.emplace_back(t, t != QLatin1String("Unticked"));
}

inline Generators threeGenerators() {
    Generators g;
    g.records = GenerateRecordsModule;
    g.extra = GenerateExtraModule;
    g.structure = GenerateStructureModule;
    return g;
}

inline void expectSoundModules(const QString& dbPath) {
    for (const char* suffix : {".Records.bas", ".Extra.bas", ".bas"})
        EXPECT_EQ(checkVbModule(readBytes(dbPath + suffix)), QStringList()) << suffix;
}

}  // namespace velmor::test
