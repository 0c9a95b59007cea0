#include "core/Utils.h"
#include "recordaccess/ExtraCommon.h"

#include <QHash>

namespace velmor {

namespace {

const QString kKeyPrefix = QStringLiteral("\u00A4_");
const QString kNoKeyMarker = QStringLiteral("NO_PRIMARY_KEY_ERROR__by_Velmor");
const QString kPrimaryKey = pblQuote + QStringLiteral("PrimaryKey") + pblQuote;

// The key fields of a table (in the index named PrimaryKey), in field order, with the
// parameter that carries each.
struct KeyParams {
    std::vector<std::pair<const dao::Field*, QString>> fields;
    bool any() const { return !fields.empty(); }

    // "=", ¤_A_ ,¤_B_  (the text after .seek)
    QString seekArguments() const {
        QString s = pblQuote + u'=' + pblQuote + QStringLiteral(", ");
        for (const auto& [f, p] : fields)
            s += p + QStringLiteral(" ,");
        return DropLastChar(s);
    }
};

KeyParams keyParams(const ExtraRun& x, const dao::TableDef& t, ProcScope& scope) {
    KeyParams k;
    for (const dao::Field& f : t.fields) {
        if (IsPrimaryKeyField(t, f.name))
            k.fields.emplace_back(&f, scope.add(kKeyPrefix + x.names.paramName(t.name, f.name)));
    }
    return k;
}

}  // namespace

void WriteSeekRecFunctions(ExtraRun& x) {
    extra::forEachLocalTable(x, kSeekRecSuffix, [&](const dao::TableDef& t) {
        const QString token = x.names.tableToken(t.name);
        const QString procName = QStringLiteral("SeekRecOf") + token;
        const QString rs = extra::rsName(token);
        ProcScope scope;
        scope.reserve(procName);
        scope.reserve(rs);

        const KeyParams key = keyParams(x, t, scope);
        QString params;
        for (const auto& [f, p] : key.fields)
            params += QStringLiteral("Optional ") + p + QStringLiteral(" as Variant,");
        QHash<QString, QString> indexed;  // field name (exact) -> parameter
        for (const dao::Field& f : t.fields) {
            if (!IsIndexedField(t, f.name) || IsPrimaryKeyField(t, f.name))
                continue;
            const QString p = scope.add(x.names.paramName(t.name, f.name));
            indexed.insert(f.name, p);
            params += QStringLiteral("Optional ") + p + QStringLiteral(" as Variant,");
        }
        params = DropLastChar(params);

        ModuleWriter& o = x.out;
        const QString found = pblIndent + pblIndent + procName + QStringLiteral(" = Not ") + rs +
                              QStringLiteral(".NoMatch");
        auto seekBlock = [&](const QString& condition, const QString& indexLiteral,
                             const QString& arguments) {
            o.EmitLine(pblIndent + QStringLiteral("If ") + condition + QStringLiteral("Then"));
            o.EmitLine(pblIndent + pblIndent + rs + QStringLiteral(".index = ") + indexLiteral);
            o.EmitLine(pblIndent + pblIndent + rs + QStringLiteral(".seek ") + arguments);
            o.EmitLine(found);
            o.EmitLine(pblIndent + pblIndent + QStringLiteral("Exit Function"));
            o.EmitLine(pblIndent + QStringLiteral("End If"));
        };

        o.BeginFunction(QStringLiteral("Public"), procName, params, QStringLiteral("Boolean"),
                        false);
        if (key.any()) {
            QString condition;
            for (const auto& [f, p] : key.fields)
                condition += QStringLiteral(" Not IsMissing(") + p + QStringLiteral(") And");
            condition.chop(3);
            seekBlock(condition, kPrimaryKey, key.seekArguments());
        } else {
            o.EmitLine(pblIndent + QStringLiteral("' ") + kNoKeyMarker +
                       QStringLiteral(": this table has NO 'Primary Key'!"));
        }
        for (const dao::Index& index : t.indexes) {
            if (index.foreign)
                continue;
            for (const dao::IndexField& f : index.fields) {
                const auto it = indexed.constFind(f.name);
                // Key fields are sought through the key; a name that is no field of the
                // table has no parameter to seek with.
                if (it == indexed.constEnd())
                    continue;
                seekBlock(QStringLiteral("Not IsMissing(") + *it + QStringLiteral(") "),
                          vbString(index.name),
                          pblQuote + u'=' + pblQuote + QStringLiteral(", ") + *it);
            }
        }
        o.EndFunction();
    });
}

void WriteDelRecFunctions(ExtraRun& x) {
    extra::forEachLocalTable(x, kDelRecSuffix, [&](const dao::TableDef& t) {
        const QString token = x.names.tableToken(t.name);
        const QString procName = QStringLiteral("DelRecOf") + token;
        const QString rs = extra::rsName(token);
        ProcScope scope;
        scope.reserve(procName);
        scope.reserve(rs);

        const KeyParams key = keyParams(x, t, scope);
        ModuleWriter& o = x.out;
        if (!key.any()) {
            // The marker parameter tells the reader of the module why the body is empty.
            o.BeginSub(QStringLiteral("Public"), procName, kNoKeyMarker, false);
            o.EndSub();
            return;
        }
        QString params;
        for (const auto& [f, p] : key.fields)
            params += p + QStringLiteral(" as ") + extra::declaredType(f->type) + u',';
        params = DropLastChar(params);

        o.BeginSub(QStringLiteral("Public"), procName, params, false);
        o.EmitLine(pblIndent + rs + QStringLiteral(".index = ") + kPrimaryKey);
        o.EmitLine(pblIndent + rs + QStringLiteral(".seek ") + key.seekArguments());
        o.EmitLine(pblIndent + QStringLiteral("If Not ") + rs + QStringLiteral(".NoMatch Then"));
        o.EmitLine(pblIndent + pblIndent + rs + QStringLiteral(".Delete"));
        o.EmitLine(pblIndent + QStringLiteral("End If"));
        o.EndSub();
    });
}

}  // namespace velmor
