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

// VB takes at most 60 parameters in a procedure ("Too many arguments"). The AddRecOf,
// ReadRecOf and EditRecOf procedures of a table of more fields take one array of the values,
// in field order, instead; those of every other table keep a parameter per field.
inline constexpr size_t kMaxVbParameters = 60;
inline bool TakesValueArray(const dao::TableDef& table) {
    return table.fields.size() > kMaxVbParameters;
}
// The parameters of AddRecOf, ReadRecOf and EditRecOf: every field but the AutoNumber one;
// every field; every field outside the primary key that is no AutoNumber.
size_t AddRecParameterCount(const dao::TableDef& table);
size_t ReadRecParameterCount(const dao::TableDef& table);
size_t EditRecParameterCount(const dao::TableDef& table);
// The fields EditRecOf changes.
bool IsEditableField(const dao::TableDef& table, const dao::Field& field);

}  // namespace velmor
