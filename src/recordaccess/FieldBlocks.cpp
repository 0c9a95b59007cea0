#include "recordaccess/FieldBlocks.h"

#include "core/Utils.h"

namespace velmor {

FieldBlocks::FieldBlocks(ExtraRun& x, const QString& table, const QString& prefix,
                         std::vector<FieldBlock> blocks, QStringList helperHead)
    : x_(x), blocks_(std::move(blocks)), helperHead_(std::move(helperHead)) {
    qint64 total = 0;
    for (const FieldBlock& b : blocks_)
        total += textBytes(b.lines);
    if (total <= kProcedureBudget)
        return;
    std::vector<size_t> moved;
    std::vector<qint64> sizes;
    const qint64 head = textBytes(helperHead_) + 400;
    for (size_t i = 0; i < blocks_.size(); ++i) {
        if (blocks_[i].inPlace)
            continue;
        moved.push_back(i);
        // The block's own lines and its share of the helper's header and call.
        sizes.push_back(textBytes(blocks_[i].lines) + 2 * (blocks_[i].declaration.size() + 1));
    }
    size_t next = 0;
    for (size_t count : groupByBudget(sizes, kProcedureBudget - head)) {
        parts_.emplace_back(moved.begin() + qsizetype(next),
                            moved.begin() + qsizetype(next + count));
        next += count;
        names_ << prefix + x_.names.tableTokenPart(table, int(parts_.size()));
    }
}

void FieldBlocks::writeBody() {
    ModuleWriter& o = x_.out;
    if (parts_.empty()) {
        for (const FieldBlock& b : blocks_) {
            for (const QString& l : b.lines)
                o.EmitLine(l);
        }
        return;
    }
    for (const FieldBlock& b : blocks_) {
        if (b.inPlace) {
            for (const QString& l : b.lines)
                o.EmitLine(l);
        }
    }
    for (size_t k = 0; k < parts_.size(); ++k) {
        QString args;
        for (size_t i : parts_[k]) {
            if (!blocks_[i].argument.isEmpty())
                args += blocks_[i].argument + u',';
        }
        o.EmitLine(pblIndent + names_[qsizetype(k)] +
                   (args.isEmpty() ? QString() : u' ' + DropLastChar(args)));
    }
}

void FieldBlocks::writeHelpers() {
    ModuleWriter& o = x_.out;
    for (size_t k = 0; k < parts_.size(); ++k) {
        QString params;
        for (size_t i : parts_[k]) {
            if (!blocks_[i].argument.isEmpty())
                params += blocks_[i].declaration + u',';
        }
        o.BeginSub(QStringLiteral("Private"), names_[qsizetype(k)], DropLastChar(params), false);
        for (const QString& l : helperHead_)
            o.EmitLine(l);
        for (size_t i : parts_[k]) {
            for (const QString& l : blocks_[i].lines)
                o.EmitLine(l);
        }
        o.EndSub();
    }
}

}  // namespace velmor
