#pragma once

// The per-field statements of a record procedure. A table of many fields would take the
// procedure past VB's limit on its size; its field statements then go into Private helper
// procedures that take the parameters they use, and the procedure calls them in turn.

#include "core/HelperProcedures.h"
#include "core/Names.h"
#include "recordaccess/GenDBExtra.h"

#include <QStringList>

#include <vector>

namespace velmor {

struct FieldBlock {
    QStringList lines;
    QString declaration;   // of the parameter the lines use, as in the parameter list
    QString argument;      // that parameter's name; empty when the lines use none (blocks
                           // that share it pass it once)
    bool inPlace = false;  // stays in the procedure itself (it uses the procedure's locals)
};

class FieldBlocks {
  public:
    // helperHead: the lines every helper begins with (its own locals); ownBytes: the size of
    // the procedure's lines outside the blocks that count against its budget; firstPart: the
    // number of the first helper (one procedure may cut two runs of blocks).
    FieldBlocks(ExtraRun& x, const QString& table, AccessKind kind, std::vector<FieldBlock> blocks,
                const QStringList& helperHead = {}, qint64 ownBytes = 0, int firstPart = 1);
    // The number of the last helper made (firstPart - 1 when none).
    int lastPart() const { return lastPart_; }
    // Bytes that writeBody writes.
    qint64 bodyBytes() const;
    // Inside the open procedure: the blocks, or the in-place ones and the helper calls.
    void writeBody();
    // After the procedure has ended: the helpers, if any.
    void writeHelpers() { helpers_.write(x_.out); }

  private:
    ExtraRun& x_;
    std::vector<FieldBlock> blocks_;
    HelperProcedures helpers_;
    QStringList calls_;  // of the helpers, in order
    int lastPart_ = 0;
};

// Bytes of the blocks' lines.
qint64 blockBytes(const std::vector<FieldBlock>& blocks);

}  // namespace velmor
