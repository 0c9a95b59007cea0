#pragma once

// Databases for the reader's tests: built by jetwrite when it is part of the build, else
// taken from the real Access files kept with the tests.

#include <QByteArray>
#include <QString>

#ifdef VELMOR_HAVE_JETWRITE
#include <jetwrite/jetwrite.h>
#endif

namespace mdbtest {

// The bytes of a small, sound database with a few tables, records and properties.
QByteArray fixtureBytes();

#ifdef VELMOR_HAVE_JETWRITE
// Writes db to path; an error fails the calling test.
void build(const jetwrite::Database& db, const QString& path);
#endif

}  // namespace mdbtest
