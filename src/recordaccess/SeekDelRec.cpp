#include "core/HelperProcedures.h"
#include "core/Utils.h"
#include "recordaccess/ExtraCommon.h"

#include <QHash>

#include <optional>

namespace velmor {

namespace {

const QString kNoKeyMarker = QStringLiteral("NO_PRIMARY_KEY_ERROR__by_Velmor");
const QString kPrimaryKey = pblQuote + QStringLiteral("PrimaryKey") + pblQuote;

// The key fields of a table (in the index named PrimaryKey), in the index's order, with the
// parameter that carries each: Seek compares its first value with the index's first field,
// the second with the second, and so on.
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

const dao::Field* fieldNamed(const dao::TableDef& t, const QString& name) {
    for (const dao::Field& f : t.fields) {
        if (f.name == name)
            return &f;
    }
    return nullptr;
}

// The fields of the index named PrimaryKey, in its order; none when it names a field the
// table does not have: the values would meet the wrong fields.
std::vector<const dao::Field*> keyFields(const dao::TableDef& t) {
    std::vector<const dao::Field*> fields;
    for (const dao::Index& index : t.indexes) {
        if (index.name != QLatin1String("PrimaryKey"))
            continue;
        for (const dao::IndexField& i : index.fields) {
            const dao::Field* f = fieldNamed(t, i.name);
            if (!f)
                return {};
            fields.push_back(f);
        }
    }
    return fields;
}

KeyParams keyParams(const ExtraRun& x, const dao::TableDef& t, ProcScope& scope) {
    KeyParams k;
    for (const dao::Field* f : keyFields(t))
        k.fields.emplace_back(f, scope.add(Names::keyParam(x.names.paramName(t.name, f->name))));
    return k;
}

// The fields SeekRecOf takes besides the key: indexed, outside the primary key.
bool isOtherIndexedField(const dao::TableDef& t, const dao::Field& f) {
    return IsIndexedField(t, f.name) && !IsPrimaryKeyField(t, f.name);
}

// A seek through an index with every one of its fields, with the parameters that give their
// values in the index's order.
struct IndexSeek {
    QStringList params;
    QString indexLiteral;
};

// What one table's SeekRecOf is made of.
struct SeekProc {
    QString name;
    QString rs;
    ProcScope scope;
    KeyParams key;
    QString params;  // the key fields' parameters, then those of the other indexed fields
    std::vector<IndexSeek> seeks;
    // More values than VB takes parameters: one array of them, in the same order; an Empty
    // element is a value not given.
    std::optional<extra::ValueArray> values;
    QString notGiven = QStringLiteral("IsMissing");
};

// One seek per index that has a field outside the key (the key is sought through
// PrimaryKey), with all of the index's fields: a value given for one field of a
// multi-field index must not be compared with another. The parameters by field name
// (exact); an index naming a field the table does not have cannot be sought.
std::vector<IndexSeek> indexSeeks(const dao::TableDef& t, const QHash<QString, QString>& indexed,
                                  const QHash<QString, QString>& key) {
    std::vector<IndexSeek> seeks;
    for (const dao::Index& index : t.indexes) {
        if (index.foreign)
            continue;
        IndexSeek seek{{}, vbString(index.name)};
        bool outsideKey = false, complete = !index.fields.empty();
        for (const dao::IndexField& f : index.fields) {
            if (const auto it = indexed.constFind(f.name); it != indexed.constEnd()) {
                seek.params << *it;
                outsideKey = true;
            } else if (const auto k = key.constFind(f.name); k != key.constEnd()) {
                seek.params << *k;
            } else {
                complete = false;
            }
        }
        if (outsideKey && complete)
            seeks.push_back(std::move(seek));
    }
    return seeks;
}

SeekProc seekProc(const ExtraRun& x, const dao::TableDef& t) {
    SeekProc s;
    s.name = x.names.accessProc(AccessKind::SeekRec, t.name);
    s.rs = x.names.recordsetVar(t.name);
    s.scope.reserve(s.name);
    s.scope.reserve(s.rs);
    if (const size_t n = SeekRecParameterCount(t); n > kMaxVbParameters) {
        s.values.emplace(s.scope, n);
        s.notGiven = QStringLiteral("IsEmpty");
        s.params = s.values->declaration();
    }
    // The parameter of each value, or its element of the array.
    size_t k = 0;
    auto param = [&](const QString& name) {
        return s.values ? s.values->element(k++) : s.scope.add(name);
    };
    for (const dao::Field* f : keyFields(t))
        s.key.fields.emplace_back(f, param(Names::keyParam(x.names.paramName(t.name, f->name))));
    QStringList params;
    QHash<QString, QString> key;  // key field name (exact) -> parameter
    for (const auto& [f, p] : s.key.fields) {
        params << QStringLiteral("Optional ") + p + QStringLiteral(" as Variant");
        key.insert(f->name, p);
    }
    QHash<QString, QString> indexed;  // field name (exact) -> parameter
    for (const dao::Field& f : t.fields) {
        if (!isOtherIndexedField(t, f))
            continue;
        const QString p = param(x.names.paramName(t.name, f.name));
        indexed.insert(f.name, p);
        params << QStringLiteral("Optional ") + p + QStringLiteral(" as Variant");
    }
    if (!s.values)
        s.params = params.join(u',');
    s.seeks = indexSeeks(t, indexed, key);
    return s;
}

// Seeks when condition holds and hands the outcome to result (the function's name).
QStringList seekBlock(const QString& rs, const QString& condition, const QString& indexLiteral,
                      const QString& arguments, const QString& result) {
    return QStringList{pblIndent + QStringLiteral("If ") + condition + QStringLiteral("Then"),
                       pblIndent + pblIndent + rs + QStringLiteral(".index = ") + indexLiteral,
                       pblIndent + pblIndent + rs + QStringLiteral(".seek ") + arguments,
                       pblIndent + pblIndent + result + QStringLiteral(" = Not ") + rs +
                           QStringLiteral(".NoMatch"),
                       pblIndent + pblIndent + QStringLiteral("Exit Function"),
                       pblIndent + QStringLiteral("End If")};
}

QStringList indexBlock(const SeekProc& s, const IndexSeek& seek, const QString& result) {
    const QString& rs = s.rs;
    QStringList given;
    for (const QString& p : seek.params)
        given << QStringLiteral("Not ") + s.notGiven + u'(' + p + u')';
    return seekBlock(
        rs, given.join(QStringLiteral(" And ")) + u' ', seek.indexLiteral,
        pblQuote + u'=' + pblQuote + QStringLiteral(", ") + seek.params.join(QStringLiteral(", ")),
        result);
}

// The seek through the primary key when every key value is given, or the marker of a table
// without one.
QStringList keyLines(const SeekProc& s) {
    if (!s.key.any()) {
        return {pblIndent + QStringLiteral("' ") + kNoKeyMarker +
                QStringLiteral(": this table has NO 'Primary Key'!")};
    }
    QString condition;
    for (const auto& [f, p] : s.key.fields)
        condition += QStringLiteral(" Not ") + s.notGiven + u'(' + p + QStringLiteral(") And");
    condition.chop(3);
    return seekBlock(s.rs, condition, kPrimaryKey, s.key.seekArguments(), s.name);
}

// The seeks through the other indexes. Many indexes of many fields would take the function
// past VB's limit on one procedure: their blocks then go into helper functions that give
// the outcome, or Empty when they sought nothing; the lines call them in turn.
QStringList indexLines(ExtraRun& x, const dao::TableDef& t, SeekProc& s,
                       HelperProcedures& helpers) {
    QStringList lines;
    std::vector<qint64> sizes;
    for (const IndexSeek& seek : s.seeks) {
        const QStringList block = indexBlock(s, seek, s.name);
        sizes.push_back(textBytes(block));
        lines << block;
    }
    if (textBytes(lines) <= kProcedureBudget)
        return lines;

    const QString outcome = s.scope.add(Names::seekOutcomeVar());
    lines =
        QStringList{pblIndent + QStringLiteral("Dim ") + outcome + QStringLiteral(" As Variant")};
    int k = 0;
    for (const std::vector<size_t>& run :
         groupByBudget(sizes, kProcedureBudget - kSeekHelperFrameBytes)) {
        HelperProcedure h{x.names.accessProcPart(AccessKind::SeekRec, t.name, ++k),
                          QString(),
                          QStringLiteral("Variant"),
                          {}};
        // The parameters its blocks use, each once, in order; or the array.
        QStringList used, declared;
        if (s.values) {
            used << s.values->param;
            declared << s.values->declaration();
            h.lines << s.values->baseLines();
        }
        for (size_t i : run) {
            for (const QString& p : s.seeks[i].params) {
                if (!s.values && !used.contains(p)) {
                    used << p;
                    declared << QStringLiteral("Optional ") + p + QStringLiteral(" as Variant");
                }
            }
            h.lines << indexBlock(s, s.seeks[i], h.name);
        }
        h.params = declared.join(u',');
        lines << pblIndent + outcome + QStringLiteral(" = ") + h.name + u'(' + used.join(u',') +
                     u')'
              << pblIndent + QStringLiteral("If Not IsEmpty(") + outcome +
                     QStringLiteral(") Then ") + s.name + QStringLiteral(" = ") + outcome +
                     QStringLiteral(": Exit Function");
        helpers.add(std::move(h));
    }
    return lines;
}

}  // namespace

size_t SeekRecParameterCount(const dao::TableDef& t) {
    size_t n = keyFields(t).size();
    for (const dao::Field& f : t.fields)
        n += isOtherIndexedField(t, f) ? 1 : 0;
    return n;
}

void WriteSeekRecFunctions(ExtraRun& x) {
    extra::forEachLocalTable(x, kSeekRecSuffix, [&](const dao::TableDef& t) {
        SeekProc s = seekProc(x, t);
        HelperProcedures helpers;
        const QStringList indexes = indexLines(x, t, s, helpers);
        ModuleWriter& o = x.out;
        o.BeginFunction(QStringLiteral("Public"), s.name, s.params, QStringLiteral("Boolean"),
                        false);
        if (s.values) {
            for (const QString& l :
                 s.values->headLines(s.name, QStringLiteral("the key, then the indexed fields")))
                o.EmitLine(l);
        }
        for (const QString& l : keyLines(s) + indexes)
            o.EmitLine(l);
        o.EndFunction();
        helpers.write(o);
    });
}

void WriteDelRecFunctions(ExtraRun& x) {
    extra::forEachLocalTable(x, kDelRecSuffix, [&](const dao::TableDef& t) {
        const QString procName = x.names.accessProc(AccessKind::DelRec, t.name);
        const QString rs = x.names.recordsetVar(t.name);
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
