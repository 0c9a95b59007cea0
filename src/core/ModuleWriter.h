#pragma once

// The emission primitives every generator writes its module with.

#include "core/Emitter.h"
#include "core/PublicVariables.h"

namespace velmor {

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
