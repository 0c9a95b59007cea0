#pragma once

// Expected module text stated in tests: one line per source line, each between two "|" so
// that leading and trailing spaces stay visible. Compared line by line.

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace velmor::test {

inline QStringList expectedLines(const QString& text) {
    QStringList lines;
    for (const QString& raw : text.split(u'\n')) {
        if (raw.isEmpty())
            continue;
        EXPECT_TRUE(raw.size() >= 2 && raw.front() == u'|' && raw.back() == u'|')
            << "malformed expected line: " << raw.toStdString();
        lines << raw.mid(1, raw.size() - 2);
    }
    return lines;
}

// Reports the first line that differs, then a difference in the number of lines.
inline void expectSameLines(const QStringList& actual, const QStringList& expected) {
    const qsizetype n = std::min(actual.size(), expected.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (actual[i] != expected[i]) {
            ADD_FAILURE() << "first difference at line " << i + 1 << "\n  expected: |"
                          << expected[i].toStdString() << "|\n  actual:   |"
                          << actual[i].toStdString() << "|";
            return;
        }
    }
    if (actual.size() != expected.size()) {
        ADD_FAILURE() << "expected " << expected.size() << " lines, got " << actual.size()
                      << "; first unmatched line: |"
                      << (actual.size() > n ? actual[n] : expected[n]).toStdString() << "|";
    }
}

// The lines from the one starting with `first` up to and including the next `last`.
inline QStringList section(const QStringList& lines, const QString& first, const QString& last) {
    const qsizetype from = lines.indexOf(first);
    if (from < 0)
        return {};
    const qsizetype to = lines.indexOf(last, from);
    return to < 0 ? QStringList{} : lines.mid(from, to - from + 1);
}

}  // namespace velmor::test
