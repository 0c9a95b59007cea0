#include "core/Names.h"

#include "core/Cp1252.h"
#include "core/Utils.h"

namespace velmor {

namespace {

bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

QString key(const QString& name) {
    return LowerCase(name);
}

QString withoutSpaces(QString s) {
    return ReplaceAll(s, QStringLiteral(" "), QString());
}

QString spacesToUnderscore(QString s) {
    return ReplaceAll(s, QStringLiteral(" "), QStringLiteral("_"));
}

}  // namespace

QString vbIdentifierChars(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        const bool ok = isAsciiLetter(c) || (u >= u'0' && u <= u'9') || u == u'_' ||
                        (u > 127 && inCp1252(u) && u != 0xA0);
        if (!ok)
            c = u'_';
    }
    return out;
}

QString vbIdentifier(const QString& text) {
    QString out = vbIdentifierChars(text);
    if (out.isEmpty() || !(isAsciiLetter(out[0]) || out[0].unicode() > 127)) {
        out.prepend(u'V');
    }
    return out;
}

QString Names::Family::add(const QString& objectKey, const QString& base) {
    if (auto it = byObject.constFind(objectKey); it != byObject.constEnd())
        return *it;
    QString name = base;
    for (int n = 2; taken.contains(key(name)); ++n)
        name = base + QString::number(n);
    taken.insert(key(name));
    byObject.insert(objectKey, name);
    return name;
}

QString Names::Family::get(const QString& objectKey) const {
    return byObject.value(objectKey);
}

Names::Names(const dao::Schema& schema) {
    for (const dao::TableDef& t : schema.tableDefs) {
        if (dao::isSystemTable(t))
            continue;
        tableProcs_.add(key(t.name), vbIdentifier(QStringLiteral("table") + withoutSpaces(t.name)));
        tokens_.add(key(t.name), vbIdentifier(spacesToUnderscore(t.name)));
        if (!dao::isLocalTable(t))
            continue;
        records_.add(key(t.name), vbIdentifier(QStringLiteral("records") + withoutSpaces(t.name)));
        Family& params = params_[key(t.name)];
        for (const dao::Field& f : t.fields) {
            QString p = f.name;
            ReplaceAll(p, QStringLiteral(" "), QStringLiteral("_"));
            ReplaceAll(p, QStringLiteral("("), QStringLiteral("_"));
            ReplaceAll(p, QStringLiteral(")"), QStringLiteral("_"));
            params.add(key(f.name), vbIdentifier(p + u'_'));
        }
    }
    for (const dao::QueryDef& q : schema.queryDefs) {
        queryProcs_.add(key(q.name), vbIdentifier(QStringLiteral("query") + withoutSpaces(q.name)));
    }
    for (const dao::Relation& r : schema.relations) {
        QString n = QStringLiteral("relation") + r.name;
        for (const char* c : {" ", "-", "{", "}"}) {
            ReplaceAll(n, QLatin1String(c), QStringLiteral("_"));
        }
        relationProcs_.add(key(r.name), vbIdentifier(n));
    }
}

QString Names::tableProc(const QString& table) const {
    return tableProcs_.get(key(table));
}
QString Names::queryProc(const QString& query) const {
    return queryProcs_.get(key(query));
}
QString Names::relationProc(const QString& relation) const {
    return relationProcs_.get(key(relation));
}
QString Names::tableToken(const QString& table) const {
    return tokens_.get(key(table));
}
QString Names::recordsProc(const QString& table) const {
    return records_.get(key(table));
}

QString Names::recordsContinuation(const QString& table, int k) {
    const QString base = recordsProc(table);
    const QString suffix = k < 10 ? u'0' + QString::number(k) : QString::number(k);
    // The key cannot clash with a table's: table names never hold a newline.
    return records_.add(key(table) + u'\n' + QString::number(k), base + suffix);
}

QString Names::tableProcPart(const QString& table, int k) {
    return tableProcs_.add(key(table) + u'\n' + QString::number(k),
                           tableProc(table) + u'_' + QString::number(k));
}

QString Names::tableTokenPart(const QString& table, int k) {
    return tokens_.add(key(table) + u'\n' + QString::number(k),
                       tableToken(table) + u'_' + QString::number(k));
}

QString Names::queryProcPart(const QString& query, int k) {
    return queryProcs_.add(key(query) + u'\n' + QString::number(k),
                           queryProc(query) + u'_' + QString::number(k));
}

QString Names::relationProcPart(const QString& relation, int k) {
    return relationProcs_.add(key(relation) + u'\n' + QString::number(k),
                              relationProc(relation) + u'_' + QString::number(k));
}

QString Names::paramName(const QString& table, const QString& field) const {
    auto it = params_.constFind(key(table));
    return it == params_.constEnd() ? QString() : it->get(key(field));
}

}  // namespace velmor
