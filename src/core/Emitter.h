#pragma once

// The one output file of a generator ("file number 1"). Lines end in CR LF, characters are
// written in Windows-1252, a text holding CR LF becomes several lines, and a line longer
// than Visual Basic reads is continued with " _". The module is written to a temporary file
// beside the target and renamed over it only by commit(), so a failed run keeps the old file.

#include <QSaveFile>
#include <QString>

#include <stdexcept>

namespace velmor {

class OutputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Visual Basic's limits on one physical line and on continuations of one statement.
inline constexpr int kMaxLineBytes = 1023;
inline constexpr int kMaxContinuations = 24;
// The most lines Visual Basic loads from one module.
inline constexpr qint64 kMaxModuleLines = 65534;

// Splits one physical line that is too long at commas or before "&" outside string
// literals, ending every piece but the last with " _". Throws OutputError when the line
// cannot be split within the limits.
QStringList wrapLongLine(const QString& line);

class Emitter {
  public:
    // Opens the output (throws OutputError with the reason when it cannot be created).
    explicit Emitter(const QString& path);
    void emitLine(const QString& text);
    // Completes the module and replaces the target; throws OutputError.
    void commit();
    qint64 bytesWritten() const { return bytes_; }
    qint64 linesWritten() const { return lines_; }
    const QString& path() const { return path_; }

  private:
    void writePhysical(QStringView line);
    void writeBuffered();
    void fail(const QString& what);

    QString path_;
    QSaveFile file_;
    qint64 bytes_ = 0;
    qint64 lines_ = 0;
    QByteArray buffer_;  // encoded lines not yet handed to the file
};

}  // namespace velmor
