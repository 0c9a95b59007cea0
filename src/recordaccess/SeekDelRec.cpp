#include "core/Utils.h"
#include "recordaccess/ExtraCommon.h"

#include <QHash>

#include <numeric>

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

        // One block per field of an index: seek the value when it was given.
        struct IndexSeek {
            QString param, indexLiteral;
        };
        std::vector<IndexSeek> seeks;
        for (const dao::Index& index : t.indexes) {
            if (index.foreign)
                continue;
            for (const dao::IndexField& f : index.fields) {
                const auto it = indexed.constFind(f.name);
                // Key fields are sought through the key; a name that is no field of the
                // table has no parameter to seek with.
                if (it != indexed.constEnd())
                    seeks.push_back({*it, vbString(index.name)});
            }
        }
        // The lines of a block; result is what receives the outcome (the function's name).
        auto seekBlock = [&](const QString& condition, const QString& indexLiteral,
                             const QString& arguments, const QString& result) {
            return QStringList{
                pblIndent + QStringLiteral("If ") + condition + QStringLiteral("Then"),
                pblIndent + pblIndent + rs + QStringLiteral(".index = ") + indexLiteral,
                pblIndent + pblIndent + rs + QStringLiteral(".seek ") + arguments,
                pblIndent + pblIndent + result + QStringLiteral(" = Not ") + rs +
                    QStringLiteral(".NoMatch"),
                pblIndent + pblIndent + QStringLiteral("Exit Function"),
                pblIndent + QStringLiteral("End If")};
        };
        auto indexBlock = [&](const IndexSeek& s, const QString& result) {
            return seekBlock(QStringLiteral("Not IsMissing(") + s.param + QStringLiteral(") "),
                             s.indexLiteral,
                             pblQuote + u'=' + pblQuote + QStringLiteral(", ") + s.param, result);
        };
        std::vector<qint64> sizes;
        for (const IndexSeek& s : seeks)
            sizes.push_back(textBytes(indexBlock(s, procName)));
        qint64 total = 0;
        for (qint64 b : sizes)
            total += b;
        // Many indexes of many fields would take the function past VB's limit on one
        // procedure: their blocks then go into helper functions that give the outcome, or
        // Empty when they sought nothing.
        std::vector<std::pair<QString, std::vector<size_t>>> helpers;
        QString outcome;
        if (total > kProcedureBudget) {
            size_t next = 0;
            for (size_t count : groupByBudget(sizes, kProcedureBudget - 2048)) {
                std::vector<size_t> blocks(count);
                std::iota(blocks.begin(), blocks.end(), next);
                next += count;
                helpers.emplace_back(QStringLiteral("SeekRecOf") +
                                         x.names.tableTokenPart(t.name, int(helpers.size() + 1)),
                                     std::move(blocks));
            }
            outcome = scope.add(QStringLiteral("seekResult"));
        }
        // The parameters a helper's blocks use, each once, in order.
        auto helperParams = [&](const std::vector<size_t>& blocks) {
            QStringList used;
            for (size_t i : blocks) {
                if (!used.contains(seeks[i].param))
                    used << seeks[i].param;
            }
            return used;
        };

        ModuleWriter& o = x.out;
        o.BeginFunction(QStringLiteral("Public"), procName, params, QStringLiteral("Boolean"),
                        false);
        if (key.any()) {
            QString condition;
            for (const auto& [f, p] : key.fields)
                condition += QStringLiteral(" Not IsMissing(") + p + QStringLiteral(") And");
            condition.chop(3);
            for (const QString& l :
                 seekBlock(condition, kPrimaryKey, key.seekArguments(), procName))
                o.EmitLine(l);
        } else {
            o.EmitLine(pblIndent + QStringLiteral("' ") + kNoKeyMarker +
                       QStringLiteral(": this table has NO 'Primary Key'!"));
        }
        if (helpers.empty()) {
            for (const IndexSeek& s : seeks) {
                for (const QString& l : indexBlock(s, procName))
                    o.EmitLine(l);
            }
        } else {
            o.EmitLine(pblIndent + QStringLiteral("Dim ") + outcome +
                       QStringLiteral(" As Variant"));
            for (const auto& [name, blocks] : helpers) {
                o.EmitLine(pblIndent + outcome + QStringLiteral(" = ") + name + u'(' +
                           helperParams(blocks).join(u',') + u')');
                o.EmitLine(pblIndent + QStringLiteral("If Not IsEmpty(") + outcome +
                           QStringLiteral(") Then ") + procName + QStringLiteral(" = ") + outcome +
                           QStringLiteral(": Exit Function"));
            }
        }
        o.EndFunction();
        for (const auto& [name, blocks] : helpers) {
            QStringList declared;
            for (const QString& p : helperParams(blocks))
                declared << QStringLiteral("Optional ") + p + QStringLiteral(" as Variant");
            o.BeginFunction(QStringLiteral("Private"), name, declared.join(u','),
                            QStringLiteral("Variant"), false);
            for (size_t i : blocks) {
                for (const QString& l : indexBlock(seeks[i], name))
                    o.EmitLine(l);
            }
            o.EndFunction();
        }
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
