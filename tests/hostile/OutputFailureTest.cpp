// Output that cannot be written, through velmor-cli and the driver: a folder in place of
// the module, a folder without write permission, a file-size limit, a full disk, a
// read-only file system. Each gives a one-line message naming the module, its path and the
// cause, exit code 1, the earlier module left as it was and no file left behind.

#include "HostileSupport.h"
#include "support/FakeHost.h"

#include <jetwrite/jetwrite.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace velmor {
namespace {

using jetwrite::Type;

// Which module a case writes: the suffix of its file, its name in messages, and the flags
// that switch the other two off.
struct Module {
    const char* suffix;
    const char* name;
    QStringList only;
};

const Module kModules[] = {
    {".Records.bas", "records module", {"--no-extra", "--no-structure"}},
    {".Extra.bas", "record-access module", {"--no-records", "--no-structure"}},
    {".bas", "structure module", {"--no-records", "--no-extra"}},
};

class OutputFailure : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString db;
    // The files of a complete earlier conversion: name -> size and digest.
    QHash<QString, QString> earlier;

    void SetUp() override {
        db = dir.filePath(QStringLiteral("shop.mdb"));
        jetwrite::Database d;
        jetwrite::Table& t = d.table("Customers");
        t.add(jetwrite::field("CustomerID", Type::Long).autoInc());
        for (int i = 0; i < 20; ++i)
            t.add(jetwrite::text("Field number " + std::to_string(i), 50));
        t.primaryKey({"CustomerID"});
        for (int r = 0; r < 300; ++r) {
            jetwrite::Row row{r + 1};
            for (int i = 0; i < 20; ++i)
                row.emplace_back("value " + std::to_string(r * 20 + i));
            t.row(row);
        }
        std::string err;
        ASSERT_TRUE(jetwrite::write(d, db.toStdString(), &err)) << err;
        const test::CliResult r = test::runCli({QStringLiteral("--quiet"), db});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        earlier = files(dir.path());
        for (const Module& m : kModules) {
            // Every module is well past the 8 KB the cases allow.
            ASSERT_GT(sizeOf(earlier.value(QStringLiteral("shop.mdb") + QLatin1String(m.suffix))),
                      10000)
                << m.suffix;
        }
    }

    static QHash<QString, QString> files(const QString& folder) {
        QHash<QString, QString> out;
        const QDir d(folder);
        for (const QString& name :
             d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (QFileInfo(d.filePath(name)).isDir()) {
                out.insert(name, QStringLiteral("folder"));
                continue;
            }
            const QByteArray bytes = test::readBytes(d.filePath(name));
            out.insert(name,
                       QStringLiteral("%1 bytes, md5 %2")
                           .arg(bytes.size())
                           .arg(QString::fromLatin1(
                               QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex())));
        }
        return out;
    }

    static qsizetype sizeOf(const QString& digest) {
        return digest.section(u' ', 0, 0).toLongLong();
    }

    // The run failed with the one-line message of this module and cause.
    static void expectFailure(const test::CliResult& r, const Module& m, const QString& path,
                              const QStringList& causes) {
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.code, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("velmor-cli: The ") + QLatin1String(m.name)))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(path)) << r.err.toStdString();
        bool named = false;
        for (const QString& c : causes)
            named = named || r.err.contains(c);
        EXPECT_TRUE(named) << r.err.toStdString();
        EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }

    QString modulePath(const Module& m) const { return db + QLatin1String(m.suffix); }
    void runOnOwnMount(const QString& mount, const QStringList& causes);
};

TEST_F(OutputFailure, AFolderInPlaceOfTheModule) {
    for (const Module& m : kModules) {
        SCOPED_TRACE(m.name);
        ASSERT_TRUE(QFile::remove(modulePath(m)));
        ASSERT_TRUE(QDir().mkdir(modulePath(m)));
        const QHash<QString, QString> before = files(dir.path());
        expectFailure(test::runCli(m.only + QStringList{db}), m, modulePath(m),
                      {QStringLiteral("it is a folder")});
        EXPECT_EQ(files(dir.path()), before);
        ASSERT_TRUE(QDir().rmdir(modulePath(m)));
        ASSERT_TRUE(QFile(modulePath(m)).open(QIODevice::WriteOnly));
    }
}

// As root, permissions do not stop a write; the run then goes as the unprivileged user.
TEST_F(OutputFailure, AFolderWithoutWritePermission) {
    QString runner;
    QStringList runnerArgs;
    if (geteuid() == 0) {
        runner = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (runner.isEmpty())
            GTEST_SKIP() << "running as root without setpriv to drop the privilege";
        runnerArgs = {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                      QStringLiteral("--clear-groups"), QStringLiteral("--")};
        // A build tree in a folder only root may enter cannot serve.
        const test::CliResult probe = test::runProgram(
            runner,
            runnerArgs + QStringList{QStringLiteral(VELMOR_CLI), QStringLiteral("--version")});
        if (probe.code != 0)
            GTEST_SKIP() << "the unprivileged user cannot run velmor-cli here: "
                         << probe.err.toStdString();
    }
    // Readable and searchable by everyone, writable by nobody but its owner (and not at all
    // while the run lasts when that is us).
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                              QFileDevice::ReadOther | QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), readOnly));
    for (const Module& m : kModules) {
        SCOPED_TRACE(m.name);
        const QStringList args = m.only + QStringList{db};
        const test::CliResult r =
            runner.isEmpty()
                ? test::runCli(args)
                : test::runProgram(runner,
                                   runnerArgs + QStringList{QStringLiteral(VELMOR_CLI)} + args);
        expectFailure(r, m, modulePath(m),
                      {QStringLiteral("not writable"), QStringLiteral("Permission denied")});
    }
    ASSERT_TRUE(QFile::setPermissions(dir.path(), readOnly | QFileDevice::WriteOwner));
    EXPECT_EQ(files(dir.path()), earlier);
}

// A limit on the size of files (ulimit -f) makes the write fail part-way.
TEST_F(OutputFailure, AFileSizeLimit) {
    for (const Module& m : kModules) {
        SCOPED_TRACE(m.name);
        const test::CliResult r = test::runCli(m.only + QStringList{db}, [] {
            const rlimit limit{8192, 8192};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        expectFailure(r, m, modulePath(m), {QStringLiteral("File too large")});
        EXPECT_EQ(files(dir.path()), earlier);
    }
}

// Runs the cli for one module on a copy of the folder that `mount` (shell commands, with
// $DISK the folder to mount on) makes, in a mount namespace of the run's own, so nothing
// outside it sees the mount; then compares what the folder holds with the earlier files.
// Needs the right to mount; skipped without it.
void OutputFailure::runOnOwnMount(const QString& mount, const QStringList& causes) {
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        GTEST_SKIP() << "unshare is missing";
    QTemporaryDir work;
    const QString disk = work.filePath(QStringLiteral("disk"));
    const QString after = work.filePath(QStringLiteral("after"));
    ASSERT_TRUE(QDir().mkdir(disk));
    const QString script = mount + QStringLiteral(
                                       " || exit 97\n"
                                       "\"$@\" 2>\"$AFTER.err\" >\"$AFTER.out\"\n"
                                       "echo $? >\"$AFTER.rc\"\n"
                                       "cp -R \"$DISK\"/. \"$AFTER\"/\n");
    for (const Module& m : kModules) {
        SCOPED_TRACE(m.name);
        QDir(after).removeRecursively();
        ASSERT_TRUE(QDir().mkdir(after));
        const QString moved = disk + QStringLiteral("/shop.mdb");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("AFTER"), after);
        env.insert(QStringLiteral("DISK"), disk);
        env.insert(QStringLiteral("SRC"), dir.path());
        p.setProcessEnvironment(env);
        p.start(unshare,
                QStringList{QStringLiteral("--mount"), QStringLiteral("--propagation"),
                            QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
                            script, QStringLiteral("sh"), QStringLiteral(VELMOR_CLI)} +
                    m.only + QStringList{moved});
        ASSERT_TRUE(p.waitForFinished(300000));
        if (p.exitCode() == 97 || (p.exitCode() != 0 && !QFile::exists(after + ".rc")))
            GTEST_SKIP() << "cannot mount here: " << p.readAllStandardError().toStdString();
        test::CliResult r;
        r.code = QString::fromLatin1(test::readBytes(after + ".rc")).trimmed().toInt();
        r.err = QString::fromUtf8(test::readBytes(after + ".err"));
        r.out = QString::fromUtf8(test::readBytes(after + ".out"));
        expectFailure(r, m, moved + QLatin1String(m.suffix), causes);
        EXPECT_EQ(files(after), earlier);
    }
}

// A disk that fills up: a tmpfs with room for the database and the earlier modules, in
// whole pages, and 8 KB more.
TEST_F(OutputFailure, AFullDisk) {
    qint64 size = 8192;
    for (const QString& digest : std::as_const(earlier))
        size += (sizeOf(digest) + 4095) / 4096 * 4096;
    runOnOwnMount(QStringLiteral("mount -t tmpfs -o size=%1 velmor-full \"$DISK\" && "
                                 "cp \"$SRC\"/* \"$DISK\"/")
                      .arg(size),
                  {QStringLiteral("No space left on device")});
}

// A folder on a read-only file system, which stops root too.
TEST_F(OutputFailure, AReadOnlyFileSystem) {
    runOnOwnMount(QStringLiteral("cp \"$SRC\"/* \"$DISK\"/ && mount --bind \"$DISK\" \"$DISK\" && "
                                 "mount -o remount,bind,ro \"$DISK\""),
                  {QStringLiteral("Read-only file system"), QStringLiteral("not writable")});
}

}  // namespace
}  // namespace velmor
