#pragma once

// The property assignments that restore an object's own settings after the structure
// module has created it. Each builder returns one block of text: CR LF before every
// assignment, already indented, and one final CR LF (a lone CR LF when nothing is written).

#include "dao/Model.h"

#include <QString>

#include <optional>

namespace velmor {

// Which skip list a builder applies.
enum class PropertyList {
    Object,  // TableDef, Index, Relation
    Query,   // also FailOnError and UseTransaction
    Field,   // without Attributes
};

// What the builders need beyond the object, for one emitted procedure.
struct PropertyScope {
    // The source database's folder; a Connect text naming a file inside it is written
    // relative to it.
    QString dbFolder;
    // Set once the procedure has declared the variable long values are assembled in.
    bool textVariableDeclared = false;
};

// The names no builder of the given list writes (exact, case-sensitive comparison).
bool IsSkippedProperty(const QString& name, PropertyList list);

// The VB text of a property's value, or nullopt when the assignment is left out (a Null
// value, except that a Boolean one is written False; a value with no literal form).
std::optional<QString> PropertyValueText(const dao::Property& property);

// Connect with the database folder replaced by "." when it names a file inside that folder.
QString RelativeConnect(const QString& connect, const QString& dbFolder);

// The assignment block for the given built-in properties.
QString PropertyBlock(const QString& objectVar, const dao::Properties& builtins, PropertyList list,
                      bool textOrMemoField, PropertyScope& scope);

QString ObjectPropertyCode(const QString& objectVar, const dao::TableDef& table,
                           PropertyScope& scope);
QString ObjectPropertyCode(const QString& objectVar, const dao::Index& index, PropertyScope& scope);
QString ObjectPropertyCode(const QString& objectVar, const dao::Relation& relation,
                           PropertyScope& scope);
QString QueryPropertyCode(const QString& objectVar, const dao::QueryDef& query,
                          PropertyScope& scope);
QString FieldPropertyCode(const QString& objectVar, const dao::Field& field, PropertyScope& scope);

}  // namespace velmor
