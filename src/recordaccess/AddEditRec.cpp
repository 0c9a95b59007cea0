#include "core/Emitter.h"
#include "core/Utils.h"
#include "recordaccess/ExtraCommon.h"
#include "recordaccess/FieldBlocks.h"

namespace velmor {

using extra::fieldRef;

namespace {

// AddRecOf of a table with more parameters than VB takes: the values come in one array,
// in field order without the AutoNumber; an Empty element is a value not given.
void writeAddWithArray(ExtraRun& x, const dao::TableDef& t, const QString& procName,
                       const QString& rs, ProcScope& scope) {
    const extra::ValueArray values(scope, AddRecParameterCount(t));
    QString resultType;
    for (const dao::Field& f : t.fields) {
        if (IsAutoNumberField(f))
            resultType = VbTypeName(f.type);
    }
    const QString result = resultType.isEmpty() ? QString() : scope.add(Names::addResultVar());

    // Before anything is added. Error 449 is VB's own "Argument not optional".
    std::vector<FieldBlock> checks, blocks;
    size_t k = 0;
    for (const dao::Field& f : t.fields) {
        const QString ref = fieldRef(rs, f.name);
        FieldBlock b;
        if (IsAutoNumberField(f)) {
            b.lines << pblIndent + result + QStringLiteral(" = ") + ref;
            b.inPlace = true;
            blocks.push_back(std::move(b));
            continue;
        }
        const QString e = values.element(k++);
        b.declaration = values.declaration();
        b.argument = values.param;
        if (f.required) {
            FieldBlock c = b;
            c.lines =
                wrapLongLine(pblIndent + QStringLiteral("If IsEmpty(") + e +
                             QStringLiteral(") Then Err.Raise 449, ") + vbString(procName) +
                             QStringLiteral(", ") +
                             vbString(QStringLiteral("no value for the required field ") + f.name));
            checks.push_back(std::move(c));
            b.lines << pblIndent + ref + QStringLiteral(" = ") + e;
        } else {
            b.lines << pblIndent + QStringLiteral("If Not IsEmpty(") + e + QStringLiteral(") then ")
                    << pblIndent + pblIndent + ref + QStringLiteral(" = ") + e
                    << pblIndent + QStringLiteral("Else")
                    << pblIndent + pblIndent + ref + QStringLiteral(" = Null")
                    << pblIndent + QStringLiteral("End If");
        }
        blocks.push_back(std::move(b));
    }
    const QStringList head = values.headLines(procName);
    FieldBlocks checking(x, t.name, AccessKind::AddRec, std::move(checks), values.baseLines(),
                         blockBytes(blocks) + textBytes(head));
    FieldBlocks body(x, t.name, AccessKind::AddRec, std::move(blocks), values.baseLines(),
                     checking.bodyBytes() + textBytes(head), checking.lastPart() + 1);

    ModuleWriter& o = x.out;
    if (!resultType.isEmpty()) {
        o.BeginFunction(QStringLiteral("Public"), procName, values.declaration(), resultType,
                        false);
        o.EmitLine(pblIndent + QStringLiteral("dim ") + result + QStringLiteral(" as ") +
                   resultType);
        o.EmitLine(QString());
    } else {
        o.BeginSub(QStringLiteral("Public"), procName, values.declaration(), false);
    }
    for (const QString& l : head)
        o.EmitLine(l);
    checking.writeBody();
    o.EmitLine(pblIndent + rs + QStringLiteral(".AddNew"));
    body.writeBody();
    o.EmitLine(pblIndent + rs + QStringLiteral(".Update"));
    if (!resultType.isEmpty()) {
        o.EmitLine(pblIndent + procName + QStringLiteral(" = ") + result);
        o.EndFunction();
    } else {
        o.EndSub();
    }
    checking.writeHelpers();
    body.writeHelpers();
}

}  // namespace

void WriteAddRecFunctions(ExtraRun& x) {
    extra::forEachLocalTable(x, kAddRecSuffix, [&](const dao::TableDef& t) {
        const QString procName = x.names.accessProc(AccessKind::AddRec, t.name);
        const QString rs = x.names.recordsetVar(t.name);
        ProcScope scope;
        scope.reserve(procName);
        scope.reserve(rs);
        if (TakesValueArray(t)) {
            writeAddWithArray(x, t, procName, rs, scope);
            return;
        }

        // The argument of each field (empty for the AutoNumber field, whose value the
        // procedure returns). VB takes no required parameter after an Optional one: a
        // required field that follows an optional one is an Optional Variant, and the
        // procedure refuses to add a record without its value.
        std::vector<QString> args;
        std::vector<bool> checked;  // the required field's value is checked for IsMissing
        QString params;
        QString resultType;
        bool optionalSeen = false;
        for (const dao::Field& f : t.fields) {
            const QString p = x.names.paramName(t.name, f.name);
            checked.push_back(false);
            if (IsAutoNumberField(f)) {
                resultType = VbTypeName(f.type);
                args.emplace_back();
            } else if (f.required && !optionalSeen) {
                args.push_back(scope.add(p));
                params += args.back() + QStringLiteral(" as ") + extra::declaredType(f.type) + u',';
            } else if (f.required) {
                args.push_back(scope.add(p));
                checked.back() = true;
                params +=
                    QStringLiteral("Optional ") + args.back() + QStringLiteral(" as Variant,");
            } else {
                optionalSeen = true;
                args.push_back(scope.add(Names::typedParam(p, VbTypeName(f.type))));
                params +=
                    QStringLiteral("Optional ") + args.back() + QStringLiteral(" as Variant,");
            }
        }
        params = DropLastChar(params);

        // Before anything is added. Error 449 is VB's own "Argument not optional".
        std::vector<FieldBlock> checks;
        for (size_t i = 0; i < t.fields.size(); ++i) {
            if (!checked[i])
                continue;
            FieldBlock b;
            b.lines = wrapLongLine(
                pblIndent + QStringLiteral("If IsMissing(") + args[i] +
                QStringLiteral(") Then Err.Raise 449, ") + vbString(procName) +
                QStringLiteral(", ") +
                vbString(QStringLiteral("no value for the required field ") + t.fields[i].name));
            b.declaration = QStringLiteral("Optional ") + args[i] + QStringLiteral(" as Variant");
            b.argument = args[i];
            checks.push_back(std::move(b));
        }

        ModuleWriter& o = x.out;
        QString result;
        if (!resultType.isEmpty()) {
            result = scope.add(Names::addResultVar());
            o.BeginFunction(QStringLiteral("Public"), procName, params, resultType, false);
            o.EmitLine(pblIndent + QStringLiteral("dim ") + result + QStringLiteral(" as ") +
                       resultType);
            o.EmitLine(QString());
        } else {
            o.BeginSub(QStringLiteral("Public"), procName, params, false);
        }
        std::vector<FieldBlock> blocks;
        for (size_t i = 0; i < t.fields.size(); ++i) {
            const dao::Field& f = t.fields[i];
            const QString ref = fieldRef(rs, f.name);
            FieldBlock b;
            if (IsAutoNumberField(f)) {
                b.lines << pblIndent + result + QStringLiteral(" = ") + ref;
                b.inPlace = true;
            } else if (f.required) {
                b.lines << pblIndent + ref + QStringLiteral(" = ") + args[i];
                b.declaration =
                    checked[i]
                        ? QStringLiteral("Optional ") + args[i] + QStringLiteral(" as Variant")
                        : args[i] + QStringLiteral(" as ") + extra::declaredType(f.type);
            } else {
                b.lines << pblIndent + QStringLiteral("If Not IsMissing(") + args[i] +
                               QStringLiteral(") then ")
                        << pblIndent + pblIndent + ref + QStringLiteral(" = ") + args[i]
                        << pblIndent + QStringLiteral("Else")
                        << pblIndent + pblIndent + ref + QStringLiteral(" = Null")
                        << pblIndent + QStringLiteral("End If");
                b.declaration =
                    QStringLiteral("Optional ") + args[i] + QStringLiteral(" as Variant");
            }
            b.argument = b.inPlace ? QString() : args[i];
            blocks.push_back(std::move(b));
        }
        // The checks move into helpers of their own when they and the body pass the budget.
        FieldBlocks checking(x, t.name, AccessKind::AddRec, std::move(checks), {},
                             blockBytes(blocks));
        FieldBlocks body(x, t.name, AccessKind::AddRec, std::move(blocks), {}, checking.bodyBytes(),
                         checking.lastPart() + 1);
        checking.writeBody();
        o.EmitLine(pblIndent + rs + QStringLiteral(".AddNew"));
        body.writeBody();
        o.EmitLine(pblIndent + rs + QStringLiteral(".Update"));
        if (!resultType.isEmpty()) {
            o.EmitLine(pblIndent + procName + QStringLiteral(" = ") + result);
            o.EndFunction();
        } else {
            o.EndSub();
        }
        checking.writeHelpers();
        body.writeHelpers();
    });
}

void WriteEditRecFunctions(ExtraRun& x) {
    extra::forEachLocalTable(x, kEditRecSuffix, [&](const dao::TableDef& t) {
        const QString procName = x.names.accessProc(AccessKind::EditRec, t.name);
        const QString rs = x.names.recordsetVar(t.name);
        ProcScope scope;
        scope.reserve(procName);
        scope.reserve(rs);

        // Key fields stay as they are: the record is the one the recordset stands on. The
        // engine assigns an AutoNumber and refuses to have it changed.
        std::vector<FieldBlock> blocks;
        QStringList head, helperHead;
        QString params;
        if (TakesValueArray(t)) {
            // More fields than VB takes parameters: one array, an Empty element leaves its
            // field as it is.
            const extra::ValueArray values(scope, EditRecParameterCount(t));
            params = values.declaration();
            head = values.headLines(procName);
            helperHead = values.baseLines();
            size_t k = 0;
            for (const dao::Field& f : t.fields) {
                if (!IsEditableField(t, f))
                    continue;
                const QString e = values.element(k++);
                FieldBlock b;
                b.lines << pblIndent + QStringLiteral("If Not IsEmpty(") + e +
                               QStringLiteral(") then ") + fieldRef(rs, f.name) +
                               QStringLiteral(" = ") + e;
                b.declaration = values.declaration();
                b.argument = values.param;
                blocks.push_back(std::move(b));
            }
        } else {
            std::vector<std::pair<const dao::Field*, QString>> editable;
            for (const dao::Field& f : t.fields) {
                if (!IsEditableField(t, f))
                    continue;
                editable.emplace_back(&f, scope.add(x.names.paramName(t.name, f.name)));
                params += QStringLiteral("Optional ") + editable.back().second +
                          QStringLiteral(" as Variant,");
            }
            params = DropLastChar(params);
            for (const auto& [f, p] : editable) {
                FieldBlock b;
                b.lines << pblIndent + QStringLiteral("If Not IsMissing(") + p +
                               QStringLiteral(") then ") + fieldRef(rs, f->name) +
                               QStringLiteral(" = ") + p;
                b.declaration = QStringLiteral("Optional ") + p + QStringLiteral(" as Variant");
                b.argument = p;
                blocks.push_back(std::move(b));
            }
        }
        FieldBlocks body(x, t.name, AccessKind::EditRec, std::move(blocks), helperHead,
                         textBytes(head));

        ModuleWriter& o = x.out;
        o.BeginSub(QStringLiteral("Public"), procName, params, false);
        for (const QString& l : head)
            o.EmitLine(l);
        o.EmitLine(pblIndent + rs + QStringLiteral(".Edit"));
        body.writeBody();
        o.EmitLine(pblIndent + rs + QStringLiteral(".Update"));
        o.EndSub();
        body.writeHelpers();
    });
}

}  // namespace velmor
