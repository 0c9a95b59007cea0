#pragma once

// The emission primitives every generator writes its module with.

#include "core/Emitter.h"
#include "core/PublicVariables.h"

#include <vector>

namespace velmor {

// Visual Basic refuses a procedure of more than 64 KB. A procedure whose text would pass
// this budget moves its body into helper procedures that it calls in turn.
inline constexpr qint64 kProcedureBudget = 32 * 1024;

// Groups consecutive blocks of the given sizes (in bytes) into runs of at most budget
// bytes, in order; a block larger than the budget is a run of its own. Returns the number
// of blocks in each run.
std::vector<size_t> groupByBudget(const std::vector<qint64>& blockBytes, qint64 budget);
// Lines cut, in order, into runs of at most budget bytes (lines counted with their CR LF).
std::vector<QStringList> splitByBudget(const QStringList& lines, qint64 budget);

class ModuleWriter;

// Lines that would take a procedure past the budget, moved into Private helper Subs named
// prefix + "_" + k (k = 1, 2, ...), which the procedure then calls in turn. The prefix is a
// fixed procedure name, so no identifier made from the database takes these names.
class HelperProcedures {
  public:
    explicit HelperProcedures(const QString& prefix) : prefix_(prefix) {}
    // The lines for the procedure: `lines` themselves, or when split the calls of the
    // helpers that now hold them.
    QStringList take(const QStringList& lines, bool split);
    // The helpers, once the procedure has ended.
    void write(ModuleWriter& out) const;

  private:
    QString prefix_;
    QStringList names_;
    std::vector<QStringList> bodies_;
};

// Bytes of lines as a module holds them (each with its CR LF).
qint64 textBytes(const QStringList& lines);

// What a completed module leaves for the driver.
struct ModuleStats {
    int64_t lines = 0;          // physical lines, for Visual Basic's limit per module
    int64_t progressSteps = 0;  // progress-step lines that GenerateDatabase's bar counts
};

class ModuleWriter {
  public:
    ModuleWriter(const QString& path, const RunState& run) : out_(path), run_(run) {}

    void EmitLine(const QString& text) { out_.emitLine(text); }
    void BeginSub(const QString& scope, const QString& name, const QString& params, bool progress);
    void EndSub();
    void BeginFunction(const QString& scope, const QString& name, const QString& params,
                       const QString& returnType, bool progress);
    void EndFunction();
    // Writes the line that advances the caller's bar, and counts it.
    void EmitProgressStep();

    // Completes the file; until then the target keeps its earlier content.
    void close() { out_.commit(); }
    qint64 bytesWritten() const { return out_.bytesWritten(); }
    // The progress steps written so far.
    int64_t progressSteps() const { return progressSteps_; }
    ModuleStats stats() const { return ModuleStats{out_.linesWritten(), progressSteps_}; }

  private:
    void stamp(const char* kind, const QString& name, bool progress);

    Emitter out_;
    const RunState& run_;
    int64_t progressSteps_ = 0;
};

}  // namespace velmor
