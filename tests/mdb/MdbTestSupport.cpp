#include "MdbTestSupport.h"

#include <QStringList>

namespace mdbtest {

QString describeValue(const dao::Value& v) {
    return std::visit(
        [](const auto& x) -> QString {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, dao::Null>)
                return QStringLiteral("Null");
            else if constexpr (std::is_same_v<T, bool>)
                return x ? QStringLiteral("Boolean:True") : QStringLiteral("Boolean:False");
            else if constexpr (std::is_same_v<T, uint8_t>)
                return QStringLiteral("Byte:%1").arg(x);
            else if constexpr (std::is_same_v<T, int16_t>)
                return QStringLiteral("Integer:%1").arg(x);
            else if constexpr (std::is_same_v<T, int32_t>)
                return QStringLiteral("Long:%1").arg(x);
            else if constexpr (std::is_same_v<T, dao::Currency>)
                return QStringLiteral("Currency:%1").arg(x.scaled);
            else if constexpr (std::is_same_v<T, float>)
                return QStringLiteral("Single:%1").arg(double(x), 0, 'g', 9);
            else if constexpr (std::is_same_v<T, double>)
                return QStringLiteral("Double:%1").arg(x, 0, 'g', 17);
            else if constexpr (std::is_same_v<T, dao::Date>)
                return QStringLiteral("Date:%1").arg(x.oleDays, 0, 'g', 17);
            else if constexpr (std::is_same_v<T, QString>)
                return QStringLiteral("Text:") + x;
            else if constexpr (std::is_same_v<T, QByteArray>)
                return QStringLiteral("Binary:") + QString::fromLatin1(x.toHex());
            else if constexpr (std::is_same_v<T, QUuid>)
                return QStringLiteral("GUID:") + x.toString();
            else
                return QStringLiteral("Decimal:") + x.toString();
        },
        v);
}

QString describeRow(const std::vector<dao::Value>& row) {
    QStringList parts;
    for (const dao::Value& v : row)
        parts << describeValue(v);
    return parts.join(QStringLiteral(" | "));
}

QString describeProperties(const dao::Properties& props, const QString& indent) {
    QString out;
    for (const dao::Property& p : props)
        out += indent + QStringLiteral("prop %1 (%2) = %3\n")
                            .arg(p.name)
                            .arg(p.type)
                            .arg(describeValue(p.value));
    return out;
}

QString describe(const dao::Schema& s) {
    QString out;
    for (const dao::TableDef& t : s.tableDefs) {
        out += QStringLiteral("table %1 attributes=%2 connect=\"%3\" source=\"%4\" records=%5\n")
                   .arg(t.name)
                   .arg(t.attributes)
                   .arg(t.connect, t.sourceTableName)
                   .arg(t.recordCount);
        if (!t.validationRule.isEmpty() || !t.validationText.isEmpty())
            out += QStringLiteral("  validation \"%1\" \"%2\"\n")
                       .arg(t.validationRule, t.validationText);
        out += describeProperties(t.stored, QStringLiteral("  "));
        for (const dao::Field& f : t.fields) {
            out += QStringLiteral(
                       "  field %1 #%2 type=%3 size=%4 attributes=%5 required=%6 zerolength=%7")
                       .arg(f.name)
                       .arg(f.ordinalPosition)
                       .arg(f.type)
                       .arg(f.size)
                       .arg(f.attributes)
                       .arg(int(f.required))
                       .arg(int(f.allowZeroLength));
            if (!f.defaultValue.isEmpty())
                out += QStringLiteral(" default=\"%1\"").arg(f.defaultValue);
            if (!f.validationRule.isEmpty() || !f.validationText.isEmpty())
                out += QStringLiteral(" validation=\"%1\" \"%2\"")
                           .arg(f.validationRule, f.validationText);
            out += u'\n';
            out += describeProperties(f.stored, QStringLiteral("    "));
        }
        for (const dao::Index& i : t.indexes) {
            QStringList fields;
            for (const dao::IndexField& f : i.fields)
                fields << (f.descending ? QStringLiteral("-") : QStringLiteral("+")) + f.name;
            out += QStringLiteral(
                       "  index %1 (%2) primary=%3 unique=%4 foreign=%5 required=%6 "
                       "ignorenulls=%7 clustered=%8\n")
                       .arg(i.name, fields.join(u','))
                       .arg(int(i.primary))
                       .arg(int(i.unique))
                       .arg(int(i.foreign))
                       .arg(int(i.required))
                       .arg(int(i.ignoreNulls))
                       .arg(int(i.clustered));
        }
    }
    for (const dao::QueryDef& q : s.queryDefs) {
        out += QStringLiteral("query %1 type=%2 returns=%3 connect=\"%4\"\n")
                   .arg(q.name)
                   .arg(q.type)
                   .arg(int(q.returnsRecords))
                   .arg(q.connect);
        QString sql = q.sql;
        sql.replace(QStringLiteral("\r\n"), QStringLiteral("\\r\\n\n    "));
        out += QStringLiteral("    ") + sql + u'\n';
        out += describeProperties(q.stored, QStringLiteral("  "));
    }
    for (const dao::Relation& r : s.relations) {
        QStringList pairs;
        for (const dao::RelationField& f : r.fields)
            pairs << f.name + QStringLiteral("=") + f.foreignName;
        out += QStringLiteral("relation %1 %2 -> %3 attributes=%4 (%5)\n")
                   .arg(r.name, r.table, r.foreignTable)
                   .arg(r.attributes)
                   .arg(pairs.join(u','));
    }
    return out;
}

}  // namespace mdbtest
