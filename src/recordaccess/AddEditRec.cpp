#include "core/Utils.h"
#include "recordaccess/ExtraCommon.h"
#include "recordaccess/FieldBlocks.h"

namespace velmor {

using extra::fieldRef;

void WriteAddRecFunctions(ExtraRun& x) {
    extra::forEachLocalTable(x, kAddRecSuffix, [&](const dao::TableDef& t) {
        const QString procName = x.names.accessProc(AccessKind::AddRec, t.name);
        const QString rs = x.names.recordsetVar(t.name);
        ProcScope scope;
        scope.reserve(procName);
        scope.reserve(rs);

        // The argument of each field (empty for the AutoNumber field, whose value the
        // procedure returns).
        std::vector<QString> args;
        QString params;
        QString resultType;
        for (const dao::Field& f : t.fields) {
            const QString p = x.names.paramName(t.name, f.name);
            if (IsAutoNumberField(f)) {
                resultType = VbTypeName(f.type);
                args.emplace_back();
            } else if (f.required) {
                args.push_back(scope.add(p));
                params += args.back() + QStringLiteral(" as ") + extra::declaredType(f.type) + u',';
            } else {
                args.push_back(scope.add(Names::typedParam(p, VbTypeName(f.type))));
                params +=
                    QStringLiteral("Optional ") + args.back() + QStringLiteral(" as Variant,");
            }
        }
        params = DropLastChar(params);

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
                b.declaration = args[i] + QStringLiteral(" as ") + extra::declaredType(f.type);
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
        FieldBlocks body(x, t.name, AccessKind::AddRec, std::move(blocks));
        o.EmitLine(pblIndent + rs + QStringLiteral(".AddNew"));
        body.writeBody();
        o.EmitLine(pblIndent + rs + QStringLiteral(".Update"));
        if (!resultType.isEmpty()) {
            o.EmitLine(pblIndent + procName + QStringLiteral(" = ") + result);
            o.EndFunction();
        } else {
            o.EndSub();
        }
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

        // Key fields stay as they are: the record is the one the recordset stands on.
        std::vector<std::pair<const dao::Field*, QString>> editable;
        QString params;
        for (const dao::Field& f : t.fields) {
            if (IsPrimaryKeyField(t, f.name))
                continue;
            editable.emplace_back(&f, scope.add(x.names.paramName(t.name, f.name)));
            params += QStringLiteral("Optional ") + editable.back().second +
                      QStringLiteral(" as Variant,");
        }
        params = DropLastChar(params);

        std::vector<FieldBlock> blocks;
        for (const auto& [f, p] : editable) {
            FieldBlock b;
            b.lines << pblIndent + QStringLiteral("If Not IsMissing(") + p +
                           QStringLiteral(") then ") + fieldRef(rs, f->name) +
                           QStringLiteral(" = ") + p;
            b.declaration = QStringLiteral("Optional ") + p + QStringLiteral(" as Variant");
            b.argument = p;
            blocks.push_back(std::move(b));
        }
        FieldBlocks body(x, t.name, AccessKind::EditRec, std::move(blocks));

        ModuleWriter& o = x.out;
        o.BeginSub(QStringLiteral("Public"), procName, params, false);
        o.EmitLine(pblIndent + rs + QStringLiteral(".Edit"));
        body.writeBody();
        o.EmitLine(pblIndent + rs + QStringLiteral(".Update"));
        o.EndSub();
        body.writeHelpers();
    });
}

}  // namespace velmor
