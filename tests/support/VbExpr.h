#pragma once

// The value of a VB string expression as the generated modules write them: "..." runs with
// doubled quotes, vbCrLf, Chr$(n), ChrW$(n) and, where the caller knows some, variables,
// joined by &.

#include <QString>

#include <functional>

#include <gtest/gtest.h>

namespace velmor::test {

// The value of a variable by its name as written; nullptr when there is no such variable.
using VbVariables = std::function<const QString*(const QString& name)>;

struct VbExprValue {
    QString value;  // as far as the expression could be read
    QString error;  // empty when the whole expression was read
    bool ok() const { return error.isEmpty(); }
};

inline VbExprValue readVbString(const QString& expr, const VbVariables& variables = {}) {
    VbExprValue r;
    qsizetype i = 0;
    auto fail = [&](const char* what) {
        r.error = QStringLiteral("%1 at %2 (%3) in %4")
                      .arg(QLatin1String(what))
                      .arg(i)
                      .arg(expr.mid(i, 40), expr.left(100));
        return r;
    };
    auto skipSpaces = [&] {
        while (i < expr.size() && expr[i] == u' ')
            ++i;
    };
    while (true) {
        skipSpaces();
        if (i >= expr.size())
            return fail("expression ends early");
        if (expr[i] == u'"') {
            ++i;
            while (true) {
                if (i >= expr.size())
                    return fail("open string literal");
                if (expr[i] == u'"') {
                    if (i + 1 < expr.size() && expr[i + 1] == u'"') {
                        r.value += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                r.value += expr[i++];
            }
        } else if (expr.mid(i, 6) == QLatin1String("vbCrLf")) {
            r.value += QStringLiteral("\r\n");
            i += 6;
        } else if (expr.mid(i, 5) == QLatin1String("Chr$(") ||
                   expr.mid(i, 6) == QLatin1String("ChrW$(")) {
            i = expr.indexOf(u'(', i) + 1;
            const qsizetype close = expr.indexOf(u')', i);
            if (close < 0)
                return fail("unclosed character code");
            bool number = false;
            const int code = expr.mid(i, close - i).toInt(&number);
            if (!number || code < 0 || code > 0xFFFF)
                return fail("bad character code");
            r.value += QChar(char16_t(code));
            i = close + 1;
        } else {
            qsizetype j = i;
            while (j < expr.size() && (expr[j].isLetterOrNumber() || expr[j] == u'_'))
                ++j;
            const QString* v = variables && j > i ? variables(expr.mid(i, j - i)) : nullptr;
            if (!v)
                return fail("not a string expression");
            r.value += *v;
            i = j;
        }
        skipSpaces();
        if (i >= expr.size())
            return r;
        if (expr[i] != u'&')
            return fail("expected &");
        ++i;
    }
}

// For checks that report the expression themselves.
inline QString evalVbString(const QString& expr, bool* ok) {
    VbExprValue r = readVbString(expr);
    *ok = r.ok();
    return r.value;
}

// The value; a failure of the running test when the expression cannot be read.
inline QString vbStringValue(const QString& expr, const VbVariables& variables = {}) {
    VbExprValue r = readVbString(expr, variables);
    if (!r.ok())
        ADD_FAILURE() << r.error.toStdString();
    return r.value;
}

}  // namespace velmor::test
