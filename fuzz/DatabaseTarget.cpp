// A whole database from bytes, read as velmor-reader reads it: open, catalog and schema
// frame, everything the generators ask of the schema, then every record of every local
// table, each row framed as the reader frames it.

#include "Scratch.h"

#include "dao/mdb/Wire.h"
#include "dao/mdb/reader/Catalog.h"
#include "dao/mdb/reader/JetFile.h"

#include <algorithm>
#include <cstdint>

using namespace dao;
using namespace dao::mdb;

namespace {

// What the generators ask of the schema: every collection and every property.
size_t walk(const Schema& s) {
    size_t n = 0;
    for (const TableDef& t : s.tableDefs) {
        n += properties(t).size();
        for (const Field& f : t.fields)
            n += properties(f).size();
        for (const Index& i : t.indexes)
            n += properties(i).size() + i.fields.size();
    }
    for (const QueryDef& q : s.queryDefs)
        n += properties(q).size();
    for (const Relation& r : s.relations)
        n += properties(r).size() + r.fields.size();
    return n;
}

void streamTable(reader::JetFile& file, uint32_t page) {
    try {
        const reader::TableLayout layout = file.readTable(page);
        reader::RowScanner scan(file, layout);
        std::vector<Value> row;
        while (scan.next(row)) {
            if (row.size() != layout.columns.size())
                __builtin_trap();
            wire::Writer w(wire::Kind::Row);
            for (const Value& v : row)
                wire::operator<<(w.stream(), v);
            w.frame();
        }
    } catch (const FormatError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::writeScratch(".mdb", data, size);
    try {
        reader::JetFile file(path);
        const reader::Catalog catalog = reader::readCatalog(file);
        wire::Writer w(wire::Kind::Schema);
        wire::operator<<(w.stream(), catalog.schema);
        w.frame();
        walk(catalog.schema);
        // In page order, so that a run does not depend on the hash's order.
        std::vector<uint32_t> pages(catalog.tablePages.cbegin(), catalog.tablePages.cend());
        std::sort(pages.begin(), pages.end());
        for (const uint32_t page : pages)
            streamTable(file, page);
    } catch (const reader::OpenFailure&) {
    } catch (const FormatError&) {  // SystemTableError included
    }
    return 0;
}
