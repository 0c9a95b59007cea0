#pragma once

// Every identifier the modules emit for a database object, made once per conversion so the
// three modules agree. Each name starts from the traditional rule ("table" + name without
// spaces, TableToken, MakeParamName, ...) and is then made a valid Visual Basic identifier:
// characters VB does not accept become "_", a name that does not begin with a letter gets
// the prefix "V", and a name already taken by another object of the same kind (compared
// without letter case, as VB does) gets the first free numeric suffix 2, 3, ...

#include "dao/Model.h"

#include <QHash>
#include <QSet>
#include <QString>

namespace velmor {

// Valid VB identifier characters: ASCII letters, digits, "_", and the Windows-1252
// characters above 127; everything else becomes "_".
QString vbIdentifierChars(const QString& text);
// vbIdentifierChars, plus the letter prefix for a name that does not begin with a letter.
QString vbIdentifier(const QString& text);

class Names {
  public:
    explicit Names(const dao::Schema& schema);

    // "table" + Name without spaces (non-system tables).
    QString tableProc(const QString& table) const;
    // "query" + Name without spaces.
    QString queryProc(const QString& query) const;
    // "relation" + Name with space, "-", "{", "}" turned into "_".
    QString relationProc(const QString& relation) const;
    // Name with spaces turned into "_" (non-system tables); AddRecOf..., °RSet... use it.
    QString tableToken(const QString& table) const;
    // "records" + Name without spaces (local tables).
    QString recordsProc(const QString& table) const;
    // The k-th continuation of a table's records procedure (k >= 1): recordsProc + "0" + k
    // below 10, else + k; kept distinct from every other records procedure.
    QString recordsContinuation(const QString& table, int k);
    // The k-th part (k >= 1) of an object's procedure that is too long for one: its
    // procedure name or token + "_" + k, kept distinct from every other object's.
    QString tableProcPart(const QString& table, int k);
    QString tableTokenPart(const QString& table, int k);
    QString queryProcPart(const QString& query, int k);
    QString relationProcPart(const QString& relation, int k);
    // MakeParamName: spaces and parentheses to "_", a trailing "_"; distinct within the table.
    QString paramName(const QString& table, const QString& field) const;

  private:
    struct Family {
        QHash<QString, QString> byObject;  // object key (lower case) -> identifier
        QSet<QString> taken;               // identifiers, lower case
        QString add(const QString& key, const QString& base);
        QString get(const QString& key) const;
    };
    Family tableProcs_, queryProcs_, relationProcs_, tokens_, records_;
    QHash<QString, Family> params_;  // per table (lower case)
};

}  // namespace velmor
