#include "dao/mdb/Wire.h"

#include <QIODevice>

namespace dao::mdb::wire {

namespace {

void setup(QDataStream& s) {
    s.setByteOrder(QDataStream::LittleEndian);
    s.setVersion(QDataStream::Qt_6_0);
    s.setFloatingPointPrecision(QDataStream::DoublePrecision);
}

// A count read from the stream can never exceed the bytes left: each element takes one.
bool readCount(QDataStream& s, uint32_t& n) {
    s >> n;
    if (s.status() != QDataStream::Ok)
        return false;
    const QIODevice* d = s.device();
    if (qint64(n) > d->size() - d->pos()) {
        s.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    return true;
}

template <typename T, typename F>
void writeList(QDataStream& s, const std::vector<T>& items, F each) {
    s << uint32_t(items.size());
    for (const T& item : items)
        each(item);
}

template <typename T, typename F>
void readList(QDataStream& s, std::vector<T>& items, F each) {
    uint32_t n = 0;
    items.clear();
    if (!readCount(s, n))
        return;
    items.resize(n);
    for (T& item : items) {
        each(item);
        if (s.status() != QDataStream::Ok)
            return;
    }
}

void put(QDataStream& s, const Properties& props) {
    writeList(s, props, [&](const Property& p) { s << p.name << p.type << p.value << p.readable; });
}
void get(QDataStream& s, Properties& props) {
    readList(s, props, [&](Property& p) { s >> p.name >> p.type >> p.value >> p.readable; });
}

}  // namespace

// The payload is written after room for its length, which frame() fills in: a frame as
// large as the schema is not copied once more.
Writer::Writer(Kind kind)
    : payload_(4, '\0'), out_(&payload_, QIODevice::WriteOnly | QIODevice::Append) {
    setup(out_);
    out_ << uint8_t(kind);
}

QByteArray Writer::frame() {
    const uint32_t n = uint32_t(payload_.size() - 4);
    char* head = payload_.data();
    for (int i = 0; i < 4; ++i)
        head[i] = char((n >> (8 * i)) & 0xFF);
    return payload_;
}

Reader::Reader(const QByteArray& payload) : payload_(payload), in_(payload_) {
    setup(in_);
    uint8_t k = 0;
    in_ >> k;
    kind_ = Kind(k);
    switch (kind_) {
        case Kind::Error:
        case Kind::Schema:
        case Kind::Open:
        case Kind::Rows:
        case Kind::Row:
        case Kind::End:
            break;
        default:
            valid_ = false;
    }
}

QDataStream& operator<<(QDataStream& s, const Value& v) {
    s << uint8_t(v.index());
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Null>) {
            } else if constexpr (std::is_same_v<T, Currency>) {
                s << qint64(x.scaled);
            } else if constexpr (std::is_same_v<T, Date>) {
                s << x.oleDays;
            } else if constexpr (std::is_same_v<T, Decimal>) {
                s << x.lo << x.mid << x.hi << x.scale << x.negative;
            } else if constexpr (std::is_same_v<T, uint8_t>) {
                s << quint8(x);
            } else {
                s << x;
            }
        },
        v);
    return s;
}

QDataStream& operator>>(QDataStream& s, Value& v) {
    uint8_t index = 0;
    s >> index;
    switch (index) {
        case 0:
            v = Null{};
            break;
        case 1: {
            bool b = false;
            s >> b;
            v = b;
            break;
        }
        case 2: {
            quint8 b = 0;
            s >> b;
            v = uint8_t(b);
            break;
        }
        case 3: {
            int16_t i = 0;
            s >> i;
            v = i;
            break;
        }
        case 4: {
            int32_t i = 0;
            s >> i;
            v = i;
            break;
        }
        case 5: {
            qint64 c = 0;
            s >> c;
            v = Currency{c};
            break;
        }
        case 6: {
            float f = 0;
            s >> f;  // travels as a double, which holds every float exactly
            v = f;
            break;
        }
        case 7: {
            double d = 0;
            s >> d;
            v = d;
            break;
        }
        case 8: {
            double d = 0;
            s >> d;
            v = Date{d};
            break;
        }
        case 9: {
            QString t;
            s >> t;
            v = t;
            break;
        }
        case 10: {
            QByteArray b;
            s >> b;
            v = b;
            break;
        }
        case 11: {
            QUuid u;
            s >> u;
            v = u;
            break;
        }
        case 12: {
            Decimal d;
            s >> d.lo >> d.mid >> d.hi >> d.scale >> d.negative;
            v = d;
            break;
        }
        default:
            s.setStatus(QDataStream::ReadCorruptData);
    }
    return s;
}

QDataStream& operator<<(QDataStream& s, const Schema& schema) {
    writeList(s, schema.tableDefs, [&](const TableDef& t) {
        s << t.name << t.connect << t.sourceTableName << t.attributes << t.recordCount
          << t.validationRule << t.validationText << t.dateCreated.oleDays << t.lastUpdated.oleDays
          << t.updatable;
        writeList(s, t.fields, [&](const Field& f) {
            s << f.name << f.type << f.size << f.attributes << f.ordinalPosition << f.collatingOrder
              << f.required << f.allowZeroLength << f.defaultValue << f.validationRule
              << f.validationText << f.foreignName << f.sourceTable;
            put(s, f.stored);
        });
        writeList(s, t.indexes, [&](const Index& i) {
            s << i.name << i.primary << i.unique << i.clustered << i.foreign << i.required
              << i.ignoreNulls << i.distinctCount;
            writeList(s, i.fields, [&](const IndexField& f) { s << f.name << f.descending; });
        });
        put(s, t.stored);
    });
    writeList(s, schema.queryDefs, [&](const QueryDef& q) {
        s << q.name << q.type << q.sql << q.connect << q.returnsRecords << q.updatable
          << q.dateCreated.oleDays << q.lastUpdated.oleDays;
        put(s, q.stored);
    });
    writeList(s, schema.relations, [&](const Relation& r) {
        s << r.name << r.table << r.foreignTable << r.attributes;
        writeList(s, r.fields, [&](const RelationField& f) { s << f.name << f.foreignName; });
    });
    return s;
}

QDataStream& operator>>(QDataStream& s, Schema& schema) {
    readList(s, schema.tableDefs, [&](TableDef& t) {
        s >> t.name >> t.connect >> t.sourceTableName >> t.attributes >> t.recordCount >>
            t.validationRule >> t.validationText >> t.dateCreated.oleDays >>
            t.lastUpdated.oleDays >> t.updatable;
        readList(s, t.fields, [&](Field& f) {
            s >> f.name >> f.type >> f.size >> f.attributes >> f.ordinalPosition >>
                f.collatingOrder >> f.required >> f.allowZeroLength >> f.defaultValue >>
                f.validationRule >> f.validationText >> f.foreignName >> f.sourceTable;
            // Nearly every field names its own table: one shared copy instead of one each.
            if (f.sourceTable == t.name)
                f.sourceTable = t.name;
            get(s, f.stored);
        });
        readList(s, t.indexes, [&](Index& i) {
            s >> i.name >> i.primary >> i.unique >> i.clustered >> i.foreign >> i.required >>
                i.ignoreNulls >> i.distinctCount;
            readList(s, i.fields, [&](IndexField& f) { s >> f.name >> f.descending; });
        });
        get(s, t.stored);
    });
    readList(s, schema.queryDefs, [&](QueryDef& q) {
        s >> q.name >> q.type >> q.sql >> q.connect >> q.returnsRecords >> q.updatable >>
            q.dateCreated.oleDays >> q.lastUpdated.oleDays;
        get(s, q.stored);
    });
    readList(s, schema.relations, [&](Relation& r) {
        s >> r.name >> r.table >> r.foreignTable >> r.attributes;
        readList(s, r.fields, [&](RelationField& f) { s >> f.name >> f.foreignName; });
    });
    return s;
}

QByteArray errorFrame(ErrorCode code, const QString& detail) {
    Writer w(Kind::Error);
    w.stream() << uint8_t(code) << detail;
    return w.frame();
}

}  // namespace dao::mdb::wire
