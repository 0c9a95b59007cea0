#include "dao/mdb/QuerySql.h"

#include "dao/Value.h"
#include "dao/mdb/JetFormat.h"

#include <QRegularExpression>
#include <QStringList>

#include <memory>

namespace dao::mdb {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

enum Attribute {
    kType = 1,
    kParameter = 2,
    kFlags = 3,
    kRemoteDb = 4,
    kTable = 5,
    kColumn = 6,
    kJoin = 7,
    kWhere = 8,
    kGroupBy = 9,
    kHaving = 10,
    kOrderBy = 11,
};

enum SelectFlag {
    kStar = 0x01,
    kDistinct = 0x02,
    kOwnerAccess = 0x04,
    kDistinctRow = 0x08,
    kTop = 0x10,
    kPercent = 0x20,
};

enum CrosstabFlag { kPivot = 0x01, kRowHeading = 0x02 };
constexpr int kAppendValue = 0x8000;

// A name Jet would have to bracket: anything but letters, digits and "_".
bool needsBrackets(const QString& name) {
    static const QRegularExpression nonWord(QStringLiteral("\\W"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return nonWord.match(name).hasMatch();
}

QString bracketed(const QString& name) {
    if (name.size() >= 2 && name.startsWith(u'[') && name.endsWith(u']'))
        return name;
    return u'[' + name + u']';
}

QString optionalBrackets(const QString& name) {
    return needsBrackets(name) ? bracketed(name) : name;
}

// A table name may be qualified ("owner.table"); each part is bracketed on its own.
QString identifier(const QString& name) {
    QStringList parts = name.split(u'.');
    for (QString& p : parts)
        p = optionalBrackets(p);
    return parts.join(u'.');
}

QString withAlias(const QString& expr, const QString& alias) {
    return alias.isEmpty() ? expr : expr + QStringLiteral(" AS ") + optionalBrackets(alias);
}

class Rows {
  public:
    explicit Rows(const std::vector<QueryRow>& rows) : rows_(rows) {}

    std::vector<const QueryRow*> all(int attribute) const {
        std::vector<const QueryRow*> out;
        for (const QueryRow& r : rows_) {
            if (r.attribute == attribute)
                out.push_back(&r);
        }
        return out;
    }
    // The one row of an attribute that occurs at most once; an empty row when absent.
    const QueryRow& one(int attribute) const {
        const QueryRow* found = nullptr;
        for (const QueryRow& r : rows_) {
            if (r.attribute == attribute) {
                if (found)
                    throw FormatError("a query holds a clause twice");
                found = &r;
            }
        }
        return found ? *found : empty_;
    }
    bool flag(int mask) const { return (one(kFlags).flag & mask) != 0; }

  private:
    const std::vector<QueryRow>& rows_;
    QueryRow empty_;
};

QString joinList(const QStringList& items) {
    return items.join(QStringLiteral(", "));
}

// FROM sources: plain tables first, then the joins that combine them, nested to the left.
struct Source {
    QStringList keys;  // table names or aliases this source holds
    QString text;
    bool isJoin = false;
    int joinType = 0;
    QStringList on;

    bool holds(const QString& key) const {
        for (const QString& k : keys) {
            if (k.compare(key, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
    QString render(bool topLevel) const {
        if (!isJoin)
            return text;
        const QString body =
            text + QStringLiteral(" ON ") +
            (on.size() == 1 ? on.front() : u'(' + on.join(QStringLiteral(") AND (")) + u')');
        return topLevel ? body : u'(' + body + u')';
    }
};

QString joinKeyword(int type) {
    switch (type) {
        case 1:
            return QStringLiteral(" INNER JOIN ");
        case 2:
            return QStringLiteral(" LEFT JOIN ");
        case 3:
            return QStringLiteral(" RIGHT JOIN ");
        default:
            throw FormatError("a query join of unknown kind");
    }
}

QStringList fromSources(const Rows& rows) {
    std::vector<std::shared_ptr<Source>> sources;
    for (const QueryRow* t : rows.all(kTable)) {
        auto s = std::make_shared<Source>();
        QString text;
        if (!t->expression.isEmpty())
            text = bracketed(t->expression) + u'.';
        text += identifier(t->name1);
        s->text = withAlias(text, t->name2);
        s->keys << (t->name2.isEmpty() ? t->name1 : t->name2);
        sources.push_back(s);
    }
    for (const QueryRow* j : rows.all(kJoin)) {
        std::shared_ptr<Source> left, right;
        for (auto it = sources.begin(); it != sources.end() && (!left || !right);) {
            if (!left && (*it)->holds(j->name1)) {
                left = *it;
                if (!right && (*it)->holds(j->name2)) {
                    right = left;
                    break;
                }
                it = sources.erase(it);
            } else if (!right && (*it)->holds(j->name2)) {
                right = *it;
                it = sources.erase(it);
            } else {
                ++it;
            }
        }
        if (!left) {
            left = std::make_shared<Source>();
            left->text = identifier(j->name1);
            left->keys << j->name1;
        }
        if (!right) {
            right = std::make_shared<Source>();
            right->text = identifier(j->name2);
            right->keys << j->name2;
        }
        if (left == right) {
            // A further condition between two tables already joined the same way.
            if (left->isJoin && left->joinType == j->flag) {
                left->on << j->expression;
                continue;
            }
            throw FormatError("a query joins the same tables in two ways");
        }
        auto join = std::make_shared<Source>();
        join->isJoin = true;
        join->joinType = j->flag;
        join->keys = left->keys + right->keys;
        join->text = left->render(false) + joinKeyword(j->flag) + right->render(false);
        join->on << j->expression;
        sources.push_back(join);
    }
    QStringList out;
    for (const auto& s : sources)
        out << s->render(true);
    return out;
}

QString remoteDb(const Rows& rows) {
    const QueryRow& r = rows.one(kRemoteDb);
    if (r.attribute != kRemoteDb)
        return QString();
    QString out = QStringLiteral(" IN '") + r.name1 + u'\'';
    if (!r.expression.isEmpty())
        out += QStringLiteral(" [") + r.expression + u']';
    return out;
}

QString selectPrefix(const Rows& rows) {
    QString out;
    if (rows.flag(kDistinct))
        out += QStringLiteral("DISTINCT ");
    else if (rows.flag(kDistinctRow))
        out += QStringLiteral("DISTINCTROW ");
    if (rows.flag(kTop)) {
        out += QStringLiteral("TOP ") + rows.one(kFlags).name1 + u' ';
        if (rows.flag(kPercent))
            out += QStringLiteral("PERCENT ");
    }
    return out;
}

QStringList columns(const std::vector<const QueryRow*>& cols, bool star) {
    QStringList out;
    for (const QueryRow* c : cols)
        out << withAlias(c->expression, c->name1);
    if (star)
        out << QStringLiteral("*");
    return out;
}

QString orderBy(const Rows& rows) {
    QString out;
    bool previousDescending = false;
    for (const QueryRow* o : rows.all(kOrderBy)) {
        if (!out.isEmpty())
            out += previousDescending ? QStringLiteral(" , ") : QStringLiteral(", ");
        out += o->expression;
        previousDescending = o->name1.compare(QStringLiteral("D"), Qt::CaseInsensitive) == 0;
        if (previousDescending)
            out += QStringLiteral(" DESC");
    }
    return out;
}

// FROM, WHERE, GROUP BY, HAVING, ORDER BY: the clauses every select-like query shares.
void tailClauses(const Rows& rows, QStringList& lines, bool crosstab) {
    const QStringList from = fromSources(rows);
    if (!from.isEmpty())
        lines << QStringLiteral("FROM ") + joinList(from) + remoteDb(rows);
    const QueryRow& where = rows.one(kWhere);
    if (!where.expression.isEmpty())
        lines << QStringLiteral("WHERE ") + where.expression;
    QStringList groups;
    for (const QueryRow* g : rows.all(kGroupBy)) {
        // A crosstab groups by its row headings; its pivot is no GROUP BY term.
        if (!crosstab || !(g->flag & kPivot))
            groups << g->expression;
    }
    if (!groups.isEmpty())
        lines << QStringLiteral("GROUP BY ") + joinList(groups);
    const QueryRow& having = rows.one(kHaving);
    if (!having.expression.isEmpty())
        lines << QStringLiteral("HAVING ") + having.expression;
    const QString order = orderBy(rows);
    if (!order.isEmpty())
        lines << QStringLiteral("ORDER BY ") + order;
}

QString parametersLine(const Rows& rows) {
    QStringList params;
    for (const QueryRow* p : rows.all(kParameter))
        params << optionalBrackets(p->name1) + u' ' + parameterTypeName(p->flag, p->extra);
    if (params.isEmpty())
        return QString();
    return QStringLiteral("PARAMETERS ") + joinList(params) + u';';
}

QString unionPart(const Rows& rows, const char* id) {
    for (const QueryRow* t : rows.all(kTable)) {
        if (t->name2 == QLatin1String(id) || t->name1 == QLatin1String(id)) {
            static const QRegularExpression breaks(QStringLiteral("[\r\n]+"));
            return t->expression.trimmed().replace(breaks, kCrLf);
        }
    }
    throw FormatError("a union query without its two parts");
}

QString storedText(const Rows& rows) {
    QString text = rows.one(kType).expression;
    while (text.endsWith(QChar(u'\0')))
        text.chop(1);
    return text;
}

}  // namespace

QString parameterTypeName(int type, int32_t size) {
    switch (type) {
        case 0:
            return QStringLiteral("Value");
        case dbBoolean:
            return QStringLiteral("Bit");
        case dbByte:
            return QStringLiteral("Byte");
        case dbInteger:
            return QStringLiteral("Short");
        case dbLong:
            return QStringLiteral("Long");
        case dbCurrency:
            return QStringLiteral("Currency");
        case dbSingle:
            return QStringLiteral("IEEESingle");
        case dbDouble:
            return QStringLiteral("IEEEDouble");
        case dbDate:
            return QStringLiteral("DateTime");
        case dbBinary:
            return QStringLiteral("Binary");
        case dbText:
            return size > 0 ? QStringLiteral("Text ( %1 )").arg(size) : QStringLiteral("Text");
        case dbLongBinary:
            return QStringLiteral("LongBinary");
        case dbMemo:
            return QStringLiteral("LongText");
        case dbGUID:
            return QStringLiteral("Guid");
        case dbDecimal:
        case 16:  // Jet's own code for a numeric column
            return QStringLiteral("Decimal");
        default:
            throw FormatError("a query parameter of unknown type");
    }
}

QString buildQuerySql(int type, const std::vector<QueryRow>& queryRows) {
    const Rows rows(queryRows);
    // Data definition and pass-through queries keep the text as it was typed.
    if (type == 96 || type == 112)
        return storedText(rows);

    QStringList lines;
    const QString params = parametersLine(rows);
    if (!params.isEmpty())
        lines << params;

    const std::vector<const QueryRow*> cols = rows.all(kColumn);
    const QueryRow& target = rows.one(kType);
    const QString into =
        target.name1.isEmpty()
            ? QString()
            : identifier(target.name1) + (target.name2.isEmpty()
                                              ? QString()
                                              : QStringLiteral(" IN '") + target.name2 + u'\'');
    switch (type) {
        case 0:     // select
        case 80: {  // make-table
            QString select = QStringLiteral("SELECT ") + selectPrefix(rows) +
                             joinList(columns(cols, rows.flag(kStar)));
            if (type == 80)
                select += QStringLiteral(" INTO ") + into;
            lines << select;
            tailClauses(rows, lines, false);
            break;
        }
        case 64: {  // append
            QStringList targets, values;
            bool allValues = !cols.empty();
            for (const QueryRow* c : cols) {
                if (!c->name2.isEmpty())
                    targets << c->name2;
                allValues = allValues && (c->flag & kAppendValue);
            }
            QString insert = QStringLiteral("INSERT INTO ") + into;
            if (!targets.isEmpty())
                insert += QStringLiteral(" ( ") + joinList(targets) + QStringLiteral(" )");
            lines << insert;
            if (allValues) {
                for (const QueryRow* c : cols)
                    values << c->expression;
                lines << QStringLiteral("VALUES (") + joinList(values) + u')';
            } else {
                lines << QStringLiteral("SELECT ") + selectPrefix(rows) +
                             joinList(columns(cols, rows.flag(kStar)));
                tailClauses(rows, lines, false);
            }
            break;
        }
        case 48: {  // update
            QStringList sets;
            for (const QueryRow* c : cols)
                sets << c->name2 + QStringLiteral(" = ") + c->expression;
            lines << QStringLiteral("UPDATE ") + joinList(fromSources(rows)) + remoteDb(rows);
            if (!sets.isEmpty())
                lines << QStringLiteral("SET ") + joinList(sets);
            const QueryRow& where = rows.one(kWhere);
            if (!where.expression.isEmpty())
                lines << QStringLiteral("WHERE ") + where.expression;
            break;
        }
        case 32: {  // delete
            lines << QStringLiteral("DELETE ") + selectPrefix(rows) +
                         joinList(columns(cols, rows.flag(kStar)));
            tailClauses(rows, lines, false);
            break;
        }
        case 16: {  // crosstab
            std::vector<const QueryRow*> headings;
            const QueryRow* transform = nullptr;
            const QueryRow* pivot = nullptr;
            for (const QueryRow* c : cols) {
                if (c->flag & kPivot)
                    pivot = c;
                else if (c->flag & kRowHeading)
                    headings.push_back(c);
                else
                    transform = c;
            }
            if (!transform || !pivot)
                throw FormatError("a crosstab query without its value or pivot column");
            lines << QStringLiteral("TRANSFORM ") +
                         withAlias(transform->expression, transform->name1);
            lines << QStringLiteral("SELECT ") + selectPrefix(rows) +
                         joinList(columns(headings, rows.flag(kStar)));
            tailClauses(rows, lines, true);
            lines << QStringLiteral("PIVOT ") + pivot->expression;
            break;
        }
        case 128: {  // union
            QString text = unionPart(rows, "X7YZ_____1") + kCrLf + QStringLiteral("UNION ");
            if (!rows.flag(kDistinct))
                text += QStringLiteral("ALL ");
            text += unionPart(rows, "X7YZ_____2");
            lines << text;
            const QString order = orderBy(rows);
            if (!order.isEmpty())
                lines << QStringLiteral("ORDER BY ") + order;
            break;
        }
        default:
            throw FormatError("a query of unknown type");
    }
    if (rows.flag(kOwnerAccess))
        lines << QStringLiteral("WITH OWNERACCESS OPTION");
    return lines.join(kCrLf) + u';' + kCrLf;
}

QString queryConnect(int type, const std::vector<QueryRow>& rows) {
    if (type != 112)
        return QString();
    for (const QueryRow& r : rows) {
        if (r.attribute == kType)
            return r.name1;
    }
    return QString();
}

}  // namespace dao::mdb
