#include "core/ModuleWriter.h"

namespace velmor {

void ModuleWriter::stamp(const char* kind, const QString& name, bool progress) {
    EmitLine(pblIndent + u'\'' + QLatin1String(kind) + u' ' + pblQuote + name + pblQuote + u' ' +
             run_.pblGeneratedBy);
    EmitLine(QString());
    if (progress)
        EmitProgressStep();
    EmitLine(QString());
}

void ModuleWriter::BeginSub(const QString& scope, const QString& name, const QString& params,
                            bool progress) {
    EmitLine(scope + QStringLiteral(" Sub ") + name + u'(' + params + u')');
    stamp("Sub", name, progress);
}

void ModuleWriter::EndSub() {
    EmitLine(QString());
    EmitLine(QStringLiteral("End Sub"));
    EmitLine(QString());
}

void ModuleWriter::BeginFunction(const QString& scope, const QString& name, const QString& params,
                                 const QString& returnType, bool progress) {
    EmitLine(scope + QStringLiteral(" Function ") + name + u'(' + params + QStringLiteral(") as ") +
             returnType);
    stamp("Function", name, progress);
}

void ModuleWriter::EndFunction() {
    EmitLine(QString());
    EmitLine(QStringLiteral("End Function"));
    EmitLine(QString());
}

void ModuleWriter::EmitProgressStep() {
    ++progressSteps_;
    EmitLine(pblIndent + QStringLiteral("If Not ") + pblProgressBarName +
             QStringLiteral(" Is Nothing  Then ") + pblProgressBarName +
             QStringLiteral(".Value = ") + pblProgressBarName + QStringLiteral(".Value + 1"));
}

}  // namespace velmor
