#pragma once

// How a field is written into generated code: its VB type, whether the database assigns
// its value, whether it takes part in an index or in the primary key.

#include "dao/Model.h"

namespace velmor {

// The VB type text for a DAO field type; empty for a code outside the table.
QString VbTypeName(int16_t type);
// A Long field with the auto-increment attribute.
bool IsAutoNumberField(const dao::Field& field);
bool HasAutoIncrementBit(int32_t attributes);
// The field takes part in a non-foreign index (names compared exactly).
bool IsIndexedField(const dao::TableDef& table, const QString& name);
// The field takes part in the index named exactly "PrimaryKey".
bool IsPrimaryKeyField(const dao::TableDef& table, const QString& name);

}  // namespace velmor
