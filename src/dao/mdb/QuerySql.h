#pragma once

// Rebuilds a query's SQL text from its MSysQueries rows, in the form Jet itself hands out:
// upper-case keywords, one clause per line joined by CR LF, a final ";" and CR LF.

#include <QString>

#include <cstdint>
#include <vector>

namespace dao::mdb {

struct QueryRow {
    int attribute = 0;
    int flag = 0;
    QString name1;
    QString name2;
    QString expression;
    int32_t extra = 0;  // LvExtra: a parameter's size
};

// type is the query's DAO type (MSysObjects.Flags & 0xF0); rows in their stored order.
// Throws FormatError when the rows cannot make a query of that type.
QString buildQuerySql(int type, const std::vector<QueryRow>& rows);

// The connect text of a pass-through query, empty for the other kinds.
QString queryConnect(int type, const std::vector<QueryRow>& rows);

// Jet's name for a parameter's data type (DAO type code), as in "PARAMETERS x Short;".
QString parameterTypeName(int type, int32_t size);

}  // namespace dao::mdb
