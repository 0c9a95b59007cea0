#include "core/ModuleWriter.h"

#include <utility>

namespace velmor {

std::vector<size_t> groupByBudget(const std::vector<qint64>& blockBytes, qint64 budget) {
    std::vector<size_t> runs;
    qint64 bytes = 0;
    for (qint64 b : blockBytes) {
        if (runs.empty() || (runs.back() > 0 && bytes + b > budget)) {
            runs.push_back(0);
            bytes = 0;
        }
        ++runs.back();
        bytes += b;
    }
    return runs;
}

qint64 textBytes(const QStringList& lines) {
    qint64 n = 0;
    for (const QString& l : lines)
        n += l.size() + 2;
    return n;
}

std::vector<QStringList> splitByBudget(const QStringList& lines, qint64 budget) {
    std::vector<qint64> sizes;
    for (const QString& l : lines)
        sizes.push_back(l.size() + 2);
    std::vector<QStringList> runs;
    qsizetype next = 0;
    for (size_t count : groupByBudget(sizes, budget)) {
        runs.push_back(lines.mid(next, qsizetype(count)));
        next += qsizetype(count);
    }
    return runs;
}

QStringList HelperProcedures::take(const QStringList& lines, bool split) {
    if (!split || lines.isEmpty())
        return lines;
    QStringList calls;
    // Room for the helper's own header, stamp and end.
    for (QStringList& body : splitByBudget(lines, kProcedureBudget - 512)) {
        names_ << prefix_ + u'_' + QString::number(names_.size() + 1);
        bodies_.push_back(std::move(body));
        calls << pblIndent + names_.back();
    }
    return calls;
}

void HelperProcedures::write(ModuleWriter& out) const {
    for (size_t k = 0; k < bodies_.size(); ++k) {
        out.BeginSub(QStringLiteral("Private"), names_[qsizetype(k)], QString(), false);
        for (const QString& l : bodies_[k])
            out.EmitLine(l);
        out.EndSub();
    }
}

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
