#pragma once

// A Host for tests: option values and texts are plain members, and every call the
// conversion makes of the front end is recorded in order.

#include "core/Host.h"
#include "support/Windows1252.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QStringList>

#include <map>

namespace velmor::test {

class FakeHost : public Host {
  public:
    std::map<Check, int> checks;
    std::map<TextBox, QString> texts;
    std::vector<std::pair<QString, bool>> tables;

    QStringList warnings, notes, convertCaptions, progressCaptions;
    std::vector<int64_t> progressValues;
    int64_t progressMin = -1, progressMax = -1;
    int yields = 0;
    std::vector<bool> busy, convertEnabled;
    // Every call, as "name:argument", for order checks.
    QStringList log;

    int checkValue(Check box) const override {
        auto it = checks.find(box);
        return it == checks.end() ? 0 : it->second;
    }
    QString text(TextBox box) const override {
        auto it = texts.find(box);
        return it == texts.end() ? QString() : it->second;
    }
    std::vector<std::pair<QString, bool>> tableList() const override { return tables; }
    void setConvertEnabled(bool on) override {
        convertEnabled.push_back(on);
        log << QStringLiteral("enabled:%1").arg(on);
    }
    void setConvertCaption(const QString& c) override {
        convertCaptions << c;
        log << QStringLiteral("caption:") + c;
    }
    void setProgressRange(int64_t mn, int64_t mx) override {
        progressMin = mn;
        progressMax = mx;
        log << QStringLiteral("range:%1-%2").arg(mn).arg(mx);
    }
    void setProgressValue(int64_t v) override { progressValues.push_back(v); }
    void setProgressCaption(const QString& c) override { progressCaptions << c; }
    void yield() override {
        ++yields;
        log << QStringLiteral("yield");
    }
    void showWarning(const QString& m) override {
        warnings << m;
        log << QStringLiteral("warning:") + m;
    }
    void setBusyCursor(bool b) override {
        busy.push_back(b);
        log << QStringLiteral("busy:%1").arg(b);
    }
    void showNote(const QString& m) override { notes << m; }
};

// The file's bytes.
inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The file's lines, decoded from Windows-1252 by Qt's codec and split at CR LF; the empty
// text after the final CR LF is dropped.
inline QStringList readLines(const QString& path) {
    QStringList lines = decodeCp1252(readBytes(path)).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

}  // namespace velmor::test
