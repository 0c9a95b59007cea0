#pragma once

// Fills the window's table list from a database.

#include "core/Host.h"
#include "dao/Model.h"

#include <QString>

class QListWidget;

namespace velmor::ui {

// Empties list and adds one unchecked entry per user table, in the engine's order. A blank
// path only empties the list. False after a failure, which has been shown with a warning
// that ends with the engine's description of the cause.
bool retreiveTableList(const QString& dbPath, dao::DBEngine& engine, QListWidget& list, Host& host);

}  // namespace velmor::ui
