#pragma once

// Pieces the kind writers of the record-access module share.

#include "core/Names.h"
#include "core/VbLiteral.h"
#include "recordaccess/FieldHelpers.h"
#include "recordaccess/GenDBExtra.h"

#include <functional>

namespace velmor::extra {

// rs("field name"), the name kept exactly.
inline QString fieldRef(const QString& rs, const QString& fieldName) {
    return rs + u'(' + vbString(fieldName) + u')';
}

// The declared type of a typed parameter. A type VbTypeName does not know is declared
// Variant: " as " with nothing after it would not compile.
inline QString declaredType(int16_t type) {
    const QString t = VbTypeName(type);
    return t.isEmpty() ? QStringLiteral("Variant") : t;
}

// Visits every table for one kind: progress first, then the writer for local tables only.
inline void forEachLocalTable(ExtraRun& x, const QString& suffix,
                              const std::function<void(const dao::TableDef&)>& write) {
    for (const dao::TableDef& t : x.db.schema().tableDefs) {
        x.progress.tick(suffix);
        if (dao::isLocalTable(t))
            write(t);
    }
}

}  // namespace velmor::extra
