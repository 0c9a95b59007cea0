#include "dao/Model.h"

namespace dao {

const TableDef* Schema::findTable(const QString& name) const {
    for (const TableDef& t : tableDefs) {
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

bool isSystemTable(const TableDef& t) {
    return t.name.startsWith(QStringLiteral("MSys"));
}
bool isAttachedTable(const TableDef& t) {
    return !isSystemTable(t) && !t.connect.isEmpty();
}
bool isLocalTable(const TableDef& t) {
    return !isSystemTable(t) && t.connect.isEmpty();
}

namespace {

Property prop(const char* name, int16_t type, Value value) {
    return Property{QString::fromLatin1(name), type, std::move(value), true};
}
Property unreadable(const char* name, int16_t type) {
    return Property{QString::fromLatin1(name), type, Null{}, false};
}

// Stored properties whose names DAO shows as built-ins appear once, as built-ins.
void appendStored(Properties& out, const Properties& stored) {
    const size_t builtins = out.size();
    for (const Property& p : stored) {
        bool shadowed = false;
        for (size_t i = 0; i < builtins && !shadowed; ++i) {
            shadowed = out[i].name.compare(p.name, Qt::CaseInsensitive) == 0;
        }
        if (!shadowed)
            out.push_back(p);
    }
}

}  // namespace

Properties properties(const TableDef& t) {
    Properties out{
        prop("Name", dbText, t.name),
        prop("Updatable", dbBoolean, t.updatable),
        prop("DateCreated", dbDate, t.dateCreated),
        prop("LastUpdated", dbDate, t.lastUpdated),
        prop("Connect", dbText, t.connect),
        prop("Attributes", dbLong, t.attributes),
        prop("SourceTableName", dbText, t.sourceTableName),
        prop("RecordCount", dbLong, t.recordCount),
        prop("ValidationRule", dbText, t.validationRule),
        prop("ValidationText", dbText, t.validationText),
        prop("ConflictTable", 0, QString()),
        prop("ReplicaFilter", 0, QString()),
    };
    appendStored(out, t.stored);
    return out;
}

Properties properties(const Field& f) {
    Properties out{
        unreadable("Value", f.type),
        prop("Attributes", dbLong, f.attributes),
        prop("CollatingOrder", dbInteger, f.collatingOrder),
        prop("Type", dbInteger, f.type),
        prop("Name", dbText, f.name),
        prop("OrdinalPosition", dbInteger, f.ordinalPosition),
        prop("Size", dbLong, f.size),
        prop("SourceField", dbText, f.name),
        prop("SourceTable", dbText, f.sourceTable),
        unreadable("ValidateOnSet", dbBoolean),
        prop("DataUpdatable", dbBoolean, false),
        unreadable("ForeignName", dbText),
        prop("DefaultValue", dbText, f.defaultValue),
        prop("ValidationRule", dbText, f.validationRule),
        prop("ValidationText", dbText, f.validationText),
        prop("Required", dbBoolean, f.required),
        prop("AllowZeroLength", dbBoolean, f.allowZeroLength),
        unreadable("FieldSize", dbLong),
        unreadable("OriginalValue", f.type),
        unreadable("VisibleValue", f.type),
    };
    appendStored(out, f.stored);
    return out;
}

Properties properties(const Index& i) {
    return Properties{
        prop("Name", dbText, i.name),
        prop("Unique", dbBoolean, i.unique),
        prop("Clustered", dbBoolean, i.clustered),
        prop("Primary", dbBoolean, i.primary),
        prop("Foreign", dbBoolean, i.foreign),
        prop("Required", dbBoolean, i.required),
        prop("IgnoreNulls", dbBoolean, i.ignoreNulls),
        prop("DistinctCount", dbLong, i.distinctCount),
    };
}

Properties properties(const QueryDef& q) {
    Properties out{
        prop("Name", dbText, q.name),
        prop("DateCreated", dbDate, q.dateCreated),
        prop("LastUpdated", dbDate, q.lastUpdated),
        prop("Type", dbInteger, q.type),
        prop("SQL", dbText, q.sql),
        prop("Updatable", dbBoolean, q.updatable),
        prop("Connect", dbText, q.connect),
        prop("ReturnsRecords", dbBoolean, q.returnsRecords),
        prop("ODBCTimeout", dbInteger, q.odbcTimeout),
        prop("RecordsAffected", dbLong, int32_t(0)),
        prop("MaxRecords", dbLong, q.maxRecords),
        unreadable("StillExecuting", dbBoolean),
        unreadable("CacheSize", dbLong),
        unreadable("Prepare", dbBoolean),
    };
    appendStored(out, q.stored);
    return out;
}

Properties properties(const Relation& r) {
    return Properties{
        prop("Name", dbText, r.name),
        prop("Table", dbText, r.table),
        prop("ForeignTable", dbText, r.foreignTable),
        prop("Attributes", dbLong, r.attributes),
        prop("PartialReplica", 0, QString()),
    };
}

}  // namespace dao
