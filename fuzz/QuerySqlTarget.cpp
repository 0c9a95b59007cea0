// MSysQueries rows to SQL. Input: the query's type byte, then rows of (attribute, flag,
// name1, name2, expression, LvExtra) in the compact form of FuzzInput.h.

#include "FuzzInput.h"

#include "dao/mdb/JetFormat.h"
#include "dao/mdb/QuerySql.h"

#include <cstdint>

using namespace dao::mdb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    // The DAO types are multiples of 16 up to 128; odd values reach the unknown kinds.
    const uint8_t t = in.u8();
    const int type = (t & 0x80) ? int(t) : int(t & 0x0F) * 16;
    std::vector<QueryRow> rows;
    while (!in.empty() && rows.size() < 512) {
        QueryRow r;
        r.attribute = in.u8();
        r.flag = int16_t(in.u16());
        r.name1 = in.text();
        r.name2 = in.text();
        r.expression = in.text();
        r.extra = int32_t(in.u32());
        rows.push_back(std::move(r));
    }
    try {
        buildQuerySql(type, rows);
    } catch (const FormatError&) {
    }
    queryConnect(type, rows);
    for (const QueryRow& r : rows) {
        try {
            parameterTypeName(r.flag, r.extra);
        } catch (const FormatError&) {
        }
    }
    return 0;
}
