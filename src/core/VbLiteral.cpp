#include "core/VbLiteral.h"

#include "core/Cp1252.h"

#include <QDate>

#include <charconv>
#include <cmath>

namespace velmor {

QStringList vbStringPieces(const QString& text, int maxRun) {
    QStringList pieces;
    QString run;
    int runWidth = 0;
    auto flush = [&] {
        if (runWidth > 0)
            pieces << u'"' + run + u'"';
        run.clear();
        runWidth = 0;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            flush();
            pieces << QStringLiteral("vbCrLf");
            ++i;
        } else if (c < 32 || c == 127) {
            flush();
            pieces << QStringLiteral("Chr$(%1)").arg(int(c));
        } else if (!inCp1252(c)) {
            flush();
            pieces << QStringLiteral("ChrW$(%1)").arg(int(c));
        } else {
            if (c == u'"') {
                run += u'"';
                ++runWidth;
            }
            run += QChar(c);
            if (++runWidth >= maxRun)
                flush();
        }
    }
    flush();
    if (pieces.isEmpty())
        pieces << QStringLiteral("\"\"");
    return pieces;
}

QString vbString(const QString& text) {
    return vbStringPieces(text).join(QStringLiteral(" & "));
}

namespace {

QString vbNumberText(const char* first, const char* last) {
    QString s = QString::fromLatin1(first, last - first);
    const qsizetype e = s.indexOf(u'e');
    if (e >= 0) {
        s[e] = u'E';
        if (e + 1 < s.size() && s[e + 1] != u'-' && s[e + 1] != u'+')
            s.insert(e + 1, u'+');
    }
    return s;
}

QString decimalText(const dao::Decimal& d, bool* longForm) {
    const QString s = d.toString();
    int digits = 0;
    bool leading = true;
    for (QChar c : s) {
        if (!c.isDigit())
            continue;
        if (leading && c == u'0')
            continue;
        leading = false;
        ++digits;
    }
    *longForm = digits > 15;
    return s;
}

}  // namespace

QString formatDouble(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return vbNumberText(buf, r.ptr);
}

QString formatSingle(float v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return vbNumberText(buf, r.ptr);
}

QString formatCurrency(dao::Currency c) {
    const bool negative = c.scaled < 0;
    // Work unsigned so that the most negative value has a magnitude.
    const uint64_t m = negative ? uint64_t(0) - uint64_t(c.scaled) : uint64_t(c.scaled);
    QString s = QString::number(m / 10000);
    uint64_t frac = m % 10000;
    if (frac != 0) {
        QString f = QStringLiteral("%1").arg(frac, 4, 10, QChar(u'0'));
        while (f.endsWith(u'0'))
            f.chop(1);
        s += u'.' + f;
    }
    if (negative)
        s.prepend(u'-');
    return s;
}

QString formatDate(dao::Date d) {
    double days = std::trunc(d.oleDays);
    double frac = std::fabs(d.oleDays - days);
    int64_t seconds = std::llround(frac * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        days += 1;
    }
    const QDate date = QDate(1899, 12, 30).addDays(int64_t(days));
    const int h = int(seconds / 3600), mi = int(seconds / 60 % 60), se = int(seconds % 60);
    const QString time = QStringLiteral("%1:%2:%3 %4")
                             .arg(h % 12 == 0 ? 12 : h % 12)
                             .arg(mi, 2, 10, QChar(u'0'))
                             .arg(se, 2, 10, QChar(u'0'))
                             .arg(h < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
    if (days == 0)
        return time;
    const QString day = QStringLiteral("%1/%2/%3")
                            .arg(date.month())
                            .arg(date.day())
                            .arg(date.year(), 4, 10, QChar(u'0'));
    return seconds == 0 ? day : day + u' ' + time;
}

QString textForm(const dao::Value& value) {
    struct Visitor {
        QString operator()(dao::Null) const { return {}; }
        QString operator()(bool b) const {
            return b ? QStringLiteral("True") : QStringLiteral("False");
        }
        QString operator()(uint8_t v) const { return QString::number(v); }
        QString operator()(int16_t v) const { return QString::number(v); }
        QString operator()(int32_t v) const { return QString::number(v); }
        QString operator()(dao::Currency v) const { return formatCurrency(v); }
        QString operator()(float v) const { return formatSingle(v); }
        QString operator()(double v) const { return formatDouble(v); }
        QString operator()(dao::Date v) const { return formatDate(v); }
        QString operator()(const QString& v) const { return v; }
        QString operator()(const QByteArray&) const { return {}; }
        QString operator()(const QUuid& v) const { return v.toString(QUuid::WithBraces).toUpper(); }
        QString operator()(const dao::Decimal& v) const { return v.toString(); }
    };
    return std::visit(Visitor{}, value);
}

bool hasLiteral(const dao::Value& value) {
    if (std::holds_alternative<QByteArray>(value))
        return false;
    if (const double* d = std::get_if<double>(&value))
        return std::isfinite(*d);
    if (const float* f = std::get_if<float>(&value))
        return std::isfinite(*f);
    return true;
}

QString vbValue(const dao::Value& value) {
    if (dao::isNull(value) || !hasLiteral(value))
        return {};
    if (std::holds_alternative<QString>(value))
        return vbString(std::get<QString>(value));
    if (std::holds_alternative<dao::Date>(value) || std::holds_alternative<QUuid>(value)) {
        return u'"' + textForm(value) + u'"';
    }
    if (const dao::Currency* c = std::get_if<dao::Currency>(&value)) {
        // Beyond 15 digits a bare literal would be read as a Double and lose digits.
        const QString s = formatCurrency(*c);
        const bool longForm = c->scaled >= 1000000000000000LL || c->scaled <= -1000000000000000LL;
        return longForm ? s + u'@' : s;
    }
    if (const dao::Decimal* d = std::get_if<dao::Decimal>(&value)) {
        bool longForm = false;
        const QString s = decimalText(*d, &longForm);
        return longForm ? u'"' + s + u'"' : s;
    }
    return textForm(value);
}

QStringList assignInSteps(const QString& indent, const QString& var, const QStringList& pieces,
                          int maxBytes) {
    QStringList statements;
    QString current;
    for (const QString& piece : pieces) {
        if (!current.isEmpty() && current.size() + 3 + piece.size() > maxBytes) {
            statements << current;
            current.clear();
        }
        if (current.isEmpty()) {
            current = indent + var + QStringLiteral(" = ") +
                      (statements.isEmpty() ? QString() : var + QStringLiteral(" & ")) + piece;
        } else {
            current += QStringLiteral(" & ") + piece;
        }
    }
    if (!current.isEmpty() || statements.isEmpty()) {
        statements << (current.isEmpty() ? indent + var + QStringLiteral(" = \"\"") : current);
    }
    return statements;
}

}  // namespace velmor
