#pragma once

// The emission primitives every generator writes its module with.

#include "core/Emitter.h"
#include "core/PublicVariables.h"

namespace velmor {

class ModuleWriter {
  public:
    ModuleWriter(const QString& path, RunState& run) : out_(path), run_(run) {}

    void EmitLine(const QString& text) { out_.emitLine(text); }
    void BeginSub(const QString& scope, const QString& name, const QString& params, bool progress);
    void EndSub();
    void BeginFunction(const QString& scope, const QString& name, const QString& params,
                       const QString& returnType, bool progress);
    void EndFunction();
    // Raises pblProgressStepCount and writes the line that advances the caller's bar.
    void EmitProgressStep();

    // Completes the file; until then the target keeps its earlier content.
    void close() {
        out_.commit();
        run_.lastModuleLines = out_.linesWritten();
    }
    qint64 bytesWritten() const { return out_.bytesWritten(); }

  private:
    void stamp(const char* kind, const QString& name, bool progress);

    Emitter out_;
    RunState& run_;
};

}  // namespace velmor
