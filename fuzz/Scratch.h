#pragma once

// The one file through which a target hands its input to code that reads files: one per
// process, in TMPDIR, removed when the process exits.

#include <QFile>
#include <QString>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace fuzz {

inline char* scratchPath = nullptr;  // never freed: the exit handler still needs it

inline QString writeScratch(const char* suffix, const uint8_t* data, size_t size) {
    if (!scratchPath) {
        const char* dir = std::getenv("TMPDIR");
        const QByteArray path = QStringLiteral("%1/velmor-fuzz-%2%3")
                                    .arg(QString::fromLocal8Bit(dir && *dir ? dir : "/tmp"))
                                    .arg(::getpid())
                                    .arg(QLatin1String(suffix))
                                    .toLocal8Bit();
        scratchPath = ::strdup(path.constData());
        std::atexit([] { ::unlink(scratchPath); });
    }
    const QString path = QString::fromLocal8Bit(scratchPath);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort();
    return path;
}

}  // namespace fuzz
