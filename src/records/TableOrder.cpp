#include "records/TableOrder.h"

#include <QHash>

#include <algorithm>

namespace velmor {

TableGraph BuildTableGraph(const dao::Schema& schema) {
    TableGraph g;
    QHash<QString, int> index;  // lower-case name -> table number
    for (const dao::TableDef& t : schema.tableDefs) {
        if (!dao::isLocalTable(t))
            continue;
        index.insert(t.name.toLower(), int(g.names.size()));
        g.names << t.name;
    }
    g.referencedBy.resize(g.names.size());
    g.visited.assign(g.names.size(), false);
    for (const dao::Relation& r : schema.relations) {
        const auto p = index.constFind(r.table.toLower());
        const auto f = index.constFind(r.foreignTable.toLower());
        if (p == index.constEnd() || f == index.constEnd())
            continue;
        g.referencedBy[*p].push_back(*f);
    }
    for (std::vector<int>& next : g.referencedBy) {
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
    }
    return g;
}

void VisitTable(TableGraph& g, int t, int depth) {
    struct Frame {
        int table;
        int depth;
        size_t next;  // position in referencedBy[table] to look at next
    };
    std::vector<Frame> stack;
    auto place = [&](int table, int d) {
        if (g.visited[table])
            return;
        g.visited[table] = true;
        // Positions 0..d-2 hold the chain from the root down to the table it was reached
        // from; a root (depth 1) goes to the front.
        g.order.insert(std::min<qsizetype>(d - 1, g.order.size()), g.names[table]);
        stack.push_back({table, d, 0});
    };
    place(t, depth);
    while (!stack.empty()) {
        Frame& top = stack.back();
        const std::vector<int>& next = g.referencedBy[top.table];
        if (top.next == next.size()) {
            stack.pop_back();
            continue;
        }
        const int u = next[top.next++];
        place(u, top.depth + 1);  // may reallocate the stack: top is not used after this
    }
}

QStringList SortTablesByDependency(const dao::Schema& schema) {
    TableGraph g = BuildTableGraph(schema);
    for (int t = 0; t < int(g.names.size()); ++t)
        VisitTable(g, t, 1);
    return g.order;
}

}  // namespace velmor
