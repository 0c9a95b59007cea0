// The parent's decoding of what a reader sends: one payload, read as the engine reads the
// frame of its kind (the schema after opening, a table's row count, a row, an error).

#include "dao/mdb/Wire.h"

#include <QIODevice>

#include <cstdint>

using namespace dao;
using namespace dao::mdb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray payload =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    wire::Reader r(payload);
    switch (r.kind()) {
        case wire::Kind::Schema: {
            Schema schema;
            wire::operator>>(r.stream(), schema);
            if (r.ok()) {
                // What arrived whole goes out and back the same way.
                wire::Writer w(wire::Kind::Schema);
                wire::operator<<(w.stream(), schema);
                const QByteArray frame = w.frame();
                wire::Reader again(frame.mid(4));
                Schema copy;
                wire::operator>>(again.stream(), copy);
                if (!again.ok() || !again.atEnd() ||
                    copy.tableDefs.size() != schema.tableDefs.size())
                    __builtin_trap();
            }
            break;
        }
        case wire::Kind::Rows: {
            qint64 count = 0;
            uint32_t columns = 0;
            r.stream() >> count >> columns;
            break;
        }
        case wire::Kind::Row: {
            Value v;
            for (int i = 0; i < 300 && r.ok() && !r.atEnd(); ++i) {
                const char tag = payload[qsizetype(r.stream().device()->pos())];
                wire::operator>>(r.stream(), v);
                // A value that arrived is of the kind its tag names.
                if (r.ok() && char(wire::tagOf(v)) != tag)
                    __builtin_trap();
            }
            break;
        }
        case wire::Kind::Error: {
            uint8_t code = 0;
            QString detail;
            r.stream() >> code >> detail;
            break;
        }
        default:
            break;
    }
    return 0;
}
