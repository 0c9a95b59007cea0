#pragma once

// Text forms of what the engine presents, so that tests and people can compare it with what
// was written and with what mdbtools prints.

#include "dao/Model.h"

#include <QString>

namespace mdbtest {

// "Text:abc", "Long:5", "Null", "Date:36526.5", "Decimal:-1.50", "Binary:00ff"...
QString describeValue(const dao::Value& v);
QString describeRow(const std::vector<dao::Value>& row);
QString describeProperties(const dao::Properties& props, const QString& indent);
// Every table, field, index, query and relation with the members the generators read.
QString describe(const dao::Schema& schema);

}  // namespace mdbtest
