#pragma once

// The per-field statements of a record procedure. A table of many fields would take the
// procedure past VB's limit on its size; its field statements then go into Private helper
// procedures that take the parameters they use, and the procedure calls them in turn.

#include "recordaccess/GenDBExtra.h"

#include <QStringList>

#include <vector>

namespace velmor {

struct FieldBlock {
    QStringList lines;
    QString declaration;   // of the parameter the lines use, as in the parameter list
    QString argument;      // that parameter's name; empty when the lines use none
    bool inPlace = false;  // stays in the procedure itself (it uses the procedure's locals)
};

class FieldBlocks {
  public:
    // helperHead: the lines every helper begins with (its own locals).
    FieldBlocks(ExtraRun& x, const QString& table, const QString& prefix,
                std::vector<FieldBlock> blocks, QStringList helperHead = {});
    // Inside the open procedure: the blocks, or the in-place ones and the helper calls.
    void writeBody();
    // After the procedure has ended: the helpers, if any.
    void writeHelpers();

  private:
    ExtraRun& x_;
    std::vector<FieldBlock> blocks_;
    QStringList helperHead_;
    std::vector<std::vector<size_t>> parts_;  // block numbers of each helper
    QStringList names_;
};

}  // namespace velmor
