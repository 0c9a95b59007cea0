// Helpers for the jetwrite tests: a scratch folder, running the mdbtools command-line tools
// (the independent reader) and reading their output.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "jetwrite/jetwrite.h"

namespace jwtest {

struct Output {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

inline std::string readAll(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

// Runs a shell command line, keeping standard output and standard error apart.
inline Output run(const std::string& cmd, const std::string& scratch) {
    Output o;
    const std::string errFile = scratch + "/stderr.txt";
    FILE* p = popen((cmd + " 2>" + quote(errFile)).c_str(), "r");
    if (!p)
        return o;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        o.out.append(buf, n);
    int st = pclose(p);
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    o.err = readAll(errFile);
    return o;
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l))
        v.push_back(l);
    return v;
}

inline bool contains(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
}

// Writes databases into a scratch folder and reads them back with mdbtools.
class JetTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    std::string path(const std::string& name) const {
        return dir_.path().toStdString() + "/" + name;
    }

    // Writes `db` and returns its path; fails the test when writing fails.
    std::string build(const jetwrite::Database& db, const std::string& name = "test.mdb") {
        std::string err;
        const std::string p = path(name);
        EXPECT_TRUE(jetwrite::write(db, p, &err)) << err;
        return p;
    }

    Output tool(const std::string& args) { return run(args, dir_.path().toStdString()); }

    // mdb-export with exact dates and binary as hex; fails on any warning of the reader.
    std::string exportTable(const std::string& file, const std::string& table,
                            const std::string& extra = "") {
        Output o = tool("mdb-export -T '%Y-%m-%d %H:%M:%S' -b hex " + extra + " " + quote(file) +
                        " " + quote(table));
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
        return o.out;
    }

    std::string schema(const std::string& file, const std::string& backend = "access",
                       const std::string& extra = "") {
        Output o = tool("mdb-schema " + extra + " " + quote(file) + " " + backend);
        EXPECT_EQ(o.status, 0) << o.err;
        return o.out;
    }

    QTemporaryDir dir_;
};

}  // namespace jwtest
