#pragma once

// A small checker of what Visual Basic demands of a generated module's text: every
// physical line ends in CR LF and fits 1023 bytes, every string literal closes on its line,
// a statement has at most 24 continuations, procedure names and parameters are valid
// identifiers, and no procedure or module-level name is declared twice.

#include <QByteArray>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace velmor::test {

inline bool isVbIdentifier(const QByteArray& name) {
    if (name.isEmpty() || name.size() > 255)
        return false;
    auto letter = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c > 127;
    };
    if (!letter(static_cast<unsigned char>(name[0])))
        return false;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '_')
            return false;
    }
    static const QSet<QByteArray> reserved = {
        "and",      "as",    "boolean",    "byref",    "byte",    "byval",    "call",
        "case",     "const", "currency",   "date",     "declare", "dim",      "do",
        "double",   "each",  "else",       "elseif",   "end",     "enum",     "eqv",
        "erase",    "error", "exit",       "false",    "for",     "function", "get",
        "global",   "gosub", "goto",       "if",       "imp",     "in",       "integer",
        "is",       "let",   "like",       "long",     "loop",    "me",       "mod",
        "new",      "next",  "not",        "nothing",  "null",    "on",       "option",
        "optional", "or",    "paramarray", "preserve", "private", "property", "public",
        "redim",    "rem",   "resume",     "return",   "select",  "set",      "single",
        "static",   "step",  "stop",       "string",   "sub",     "then",     "to",
        "true",     "type",  "typeof",     "until",    "variant", "wend",     "while",
        "with",     "xor",   "object"};
    return !reserved.contains(name.toLower());
}

// Problems found, each naming the line; empty when the module is sound.
inline QStringList checkVbModule(const QByteArray& bytes) {
    QStringList problems;
    if (!bytes.isEmpty() && !bytes.endsWith("\r\n"))
        problems << "the last line has no CR LF";
    const QList<QByteArray> lines = bytes.split('\n');
    QSet<QByteArray> procedures, moduleNames;
    int continuations = 0;
    static const QRegularExpression header(
        QStringLiteral("^(?:(Public|Private|public|private) )?(Sub|Function|function) "
                       "([^ (]+)\\((.*)\\)"));
    for (int i = 0; i + 1 < lines.size() || (i < lines.size() && !lines[i].isEmpty()); ++i) {
        QByteArray line = lines[i];
        const int no = i + 1;
        if (i + 1 < lines.size()) {
            if (!line.endsWith('\r'))
                problems << QStringLiteral("line %1: LF without CR").arg(no);
            line.chop(1);
        }
        if (line.contains('\r'))
            problems << QStringLiteral("line %1: a lone CR").arg(no);
        if (line.size() > 1023) {
            problems << QStringLiteral("line %1: %2 bytes").arg(no).arg(line.size());
        }
        bool inString = false;
        for (char c : line) {
            if (c == '"')
                inString = !inString;
            if (c == '\'' && !inString)
                break;
        }
        if (inString)
            problems << QStringLiteral("line %1: unclosed string literal").arg(no);
        if (line.endsWith(" _")) {
            if (++continuations > 24) {
                problems << QStringLiteral("line %1: more than 24 continuations").arg(no);
            }
        } else {
            continuations = 0;
        }
        const QRegularExpressionMatch m = header.match(QString::fromLatin1(line));
        if (m.hasMatch()) {
            const QByteArray name = m.captured(3).toLatin1();
            if (!isVbIdentifier(name)) {
                problems << QStringLiteral("line %1: invalid procedure name %2")
                                .arg(no)
                                .arg(QString::fromLatin1(name));
            }
            if (procedures.contains(name.toLower())) {
                problems << QStringLiteral("line %1: procedure %2 declared twice")
                                .arg(no)
                                .arg(QString::fromLatin1(name));
            }
            procedures.insert(name.toLower());
            QSet<QByteArray> params;
            const QString list = m.captured(4);
            for (QString p : list.split(u',', Qt::SkipEmptyParts)) {
                p = p.trimmed();
                for (const char* word :
                     {"Optional ", "optional ", "ByVal ", "byval ", "ByRef ", "byref "}) {
                    if (p.startsWith(QLatin1String(word)))
                        p = p.mid(int(strlen(word)));
                }
                const QByteArray pname = p.section(u' ', 0, 0).toLatin1();
                if (!isVbIdentifier(pname) || params.contains(pname.toLower())) {
                    problems << QStringLiteral("line %1: bad or repeated parameter %2")
                                    .arg(no)
                                    .arg(QString::fromLatin1(pname));
                }
                params.insert(pname.toLower());
            }
        }
        static const QRegularExpression decl(
            QStringLiteral("^(?:Public|Private|Dim|Global)(?: Const)? ([^ ]+) [Aa]s "));
        const QRegularExpressionMatch d = decl.match(QString::fromLatin1(line));
        if (d.hasMatch()) {
            const QByteArray name = d.captured(1).toLatin1();
            if (!isVbIdentifier(name) || moduleNames.contains(name.toLower())) {
                problems << QStringLiteral("line %1: bad or repeated declaration %2")
                                .arg(no)
                                .arg(QString::fromLatin1(name));
            }
            moduleNames.insert(name.toLower());
        }
    }
    return problems;
}

}  // namespace velmor::test
