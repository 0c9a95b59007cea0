#pragma once

// Databases for the reader's tests, built by jetwrite.

#include <QByteArray>
#include <QString>

#include <jetwrite/jetwrite.h>

namespace mdbtest {

// The bytes of a small, sound database with a few tables, records and properties; a failure
// to write it fails the calling test.
QByteArray fixtureBytes();

// Writes db to path; an error fails the calling test.
void build(const jetwrite::Database& db, const QString& path);

}  // namespace mdbtest
