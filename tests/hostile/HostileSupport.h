#pragma once

// What the hostile-input tests share: velmor-cli run as a script runs it, and the value of
// a VB string expression as the generated modules write them.

#include <QProcess>
#include <QStringList>

#include <functional>

#include <gtest/gtest.h>

namespace velmor::test {

struct CliResult {
    int code = -1;
    bool crashed = false;
    QString out, err;
};

// Runs program with args; childSetup runs in the child between fork and exec.
inline CliResult runProgram(const QString& program, const QStringList& args,
                            const std::function<void()>& childSetup = {}) {
    QProcess p;
    if (childSetup)
        p.setChildProcessModifier(childSetup);
    p.start(program, args);
    EXPECT_TRUE(p.waitForStarted()) << program.toStdString();
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(300000)) << program.toStdString();
    return {p.exitCode(), p.exitStatus() == QProcess::CrashExit,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

inline CliResult runCli(const QStringList& args, const std::function<void()>& childSetup = {}) {
    return runProgram(QStringLiteral(VELMOR_CLI), args, childSetup);
}

// The value of a string expression made of "..." runs, vbCrLf, Chr$(n) and ChrW$(n) joined
// by " & "; ok is false for anything else.
inline QString evalVbString(const QString& expr, bool* ok) {
    QString out;
    *ok = true;
    qsizetype i = 0;
    auto skipSpaces = [&] {
        while (i < expr.size() && expr[i] == u' ')
            ++i;
    };
    bool expectPiece = true;
    while (true) {
        skipSpaces();
        if (i >= expr.size())
            break;
        if (!expectPiece) {
            if (expr[i] != u'&') {
                *ok = false;
                return out;
            }
            ++i;
            expectPiece = true;
            continue;
        }
        if (expr[i] == u'"') {
            ++i;
            while (true) {
                if (i >= expr.size()) {
                    *ok = false;
                    return out;
                }
                if (expr[i] == u'"') {
                    if (i + 1 < expr.size() && expr[i + 1] == u'"') {
                        out += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += expr[i++];
            }
        } else if (expr.mid(i, 6) == QLatin1String("vbCrLf")) {
            out += QStringLiteral("\r\n");
            i += 6;
        } else if (expr.mid(i, 5) == QLatin1String("Chr$(") ||
                   expr.mid(i, 6) == QLatin1String("ChrW$(")) {
            i = expr.indexOf(u'(', i) + 1;
            const qsizetype close = expr.indexOf(u')', i);
            if (close < 0) {
                *ok = false;
                return out;
            }
            bool number = false;
            const int code = expr.mid(i, close - i).toInt(&number);
            if (!number || code < 0 || code > 0xFFFF) {
                *ok = false;
                return out;
            }
            out += QChar(char16_t(code));
            i = close + 1;
        } else {
            *ok = false;
            return out;
        }
        expectPiece = false;
    }
    *ok = *ok && !expectPiece;
    return out;
}

// The arguments of the first call of `function(` in line, split at commas outside string
// literals and parentheses; empty when the line has no such call.
inline QStringList callArguments(const QString& line, const QString& function) {
    const qsizetype at = line.indexOf(function + u'(');
    if (at < 0)
        return {};
    QStringList args;
    QString current;
    int depth = 0;
    bool inString = false;
    for (qsizetype i = at + function.size() + 1; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'"')
            inString = !inString;
        if (!inString) {
            if (c == u'(') {
                ++depth;
            } else if (c == u')' && depth-- == 0) {
                args << current.trimmed();
                return args;
            } else if (c == u',' && depth == 0) {
                args << current.trimmed();
                current.clear();
                continue;
            }
        }
        current += c;
    }
    return {};
}

// Lines with their continuations joined, as VB reads them.
inline QStringList logicalLines(const QStringList& physical) {
    QStringList out;
    bool continuing = false;
    for (QString line : physical) {
        const bool continued = line.endsWith(QStringLiteral(" _"));
        if (continued)
            line.chop(2);
        if (continuing)
            out.back() += u' ' + line.trimmed();
        else
            out << line;
        continuing = continued;
    }
    return out;
}

}  // namespace velmor::test
