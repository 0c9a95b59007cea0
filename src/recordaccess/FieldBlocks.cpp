#include "recordaccess/FieldBlocks.h"

namespace velmor {

FieldBlocks::FieldBlocks(ExtraRun& x, const QString& table, AccessKind kind,
                         std::vector<FieldBlock> blocks, const QStringList& helperHead,
                         qint64 ownBytes, int firstPart)
    : x_(x), blocks_(std::move(blocks)), lastPart_(firstPart - 1) {
    if (ownBytes + blockBytes(blocks_) <= kProcedureBudget)
        return;
    std::vector<size_t> moved;
    std::vector<qint64> sizes;
    for (size_t i = 0; i < blocks_.size(); ++i) {
        if (blocks_[i].inPlace)
            continue;
        moved.push_back(i);
        // The block's own lines and its share of the helper's header and call.
        sizes.push_back(textBytes(blocks_[i].lines) + 2 * (blocks_[i].declaration.size() + 1));
    }
    const qint64 frame = textBytes(helperHead) + kFieldHelperFrameBytes;
    int& k = lastPart_;
    for (const std::vector<size_t>& run : groupByBudget(sizes, kProcedureBudget - frame)) {
        QStringList params, arguments, lines = helperHead;
        for (size_t r : run) {
            const FieldBlock& b = blocks_[moved[r]];
            // Blocks that share a parameter (the values array) pass it once.
            if (!b.argument.isEmpty() && !arguments.contains(b.argument)) {
                params << b.declaration;
                arguments << b.argument;
            }
            lines << b.lines;
        }
        const HelperProcedure& h = helpers_.add(
            {x_.names.accessProcPart(kind, table, ++k), params.join(u','), QString(), lines});
        calls_ << HelperProcedures::call(h.name, arguments.join(u','));
    }
}

qint64 blockBytes(const std::vector<FieldBlock>& blocks) {
    qint64 total = 0;
    for (const FieldBlock& b : blocks)
        total += textBytes(b.lines);
    return total;
}

qint64 FieldBlocks::bodyBytes() const {
    qint64 total = textBytes(calls_);
    for (const FieldBlock& b : blocks_) {
        if (calls_.isEmpty() || b.inPlace)
            total += textBytes(b.lines);
    }
    return total;
}

void FieldBlocks::writeBody() {
    ModuleWriter& o = x_.out;
    for (const FieldBlock& b : blocks_) {
        if (calls_.isEmpty() || b.inPlace) {
            for (const QString& l : b.lines)
                o.EmitLine(l);
        }
    }
    for (const QString& c : calls_)
        o.EmitLine(c);
}

}  // namespace velmor
