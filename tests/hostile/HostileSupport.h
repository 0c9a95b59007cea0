#pragma once

// What the hostile-input tests share: velmor-cli run as a script runs it, and the pieces of
// generated statements (the value of a string expression comes from support/VbExpr.h).

#include "support/VbExpr.h"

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
