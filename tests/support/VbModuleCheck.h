#pragma once

// A small checker of what Visual Basic demands of a generated module's text: every
// physical line ends in CR LF, fits 1023 bytes and holds no control character, a module has
// at most 65,534 lines, every string literal closes on its line, a statement has at most 24
// continuations, procedure names, parameters and locals are valid identifiers declared
// once, blocks (Sub, Function, If, ...) close in order, nothing but declarations stands
// outside a procedure, and no procedure passes 64 KB. checkVbProject adds what only the
// modules together show: public names declared once in the project, and every call naming
// a procedure of the project with arguments its parameters accept, every name a statement
// uses declared (Option Explicit).

#include <QByteArray>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <vector>

namespace velmor::test {

inline bool isVbReservedWord(const QByteArray& name) {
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
    return reserved.contains(name.toLower());
}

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
    return !isVbReservedWord(name);
}

namespace detail {

inline bool isNameByte(char ch, bool first) {
    const auto c = static_cast<unsigned char>(ch);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c > 127 ||
           (!first && ((c >= '0' && c <= '9') || c == '_'));
}

// The code of a line: string literals emptied to "", the comment dropped, spaces trimmed.
inline QByteArray codeOf(const QByteArray& line) {
    QByteArray out;
    bool inString = false;
    for (char c : line) {
        if (c == '"') {
            inString = !inString;
            if (inString)
                out += "\"\"";
            continue;
        }
        if (inString)
            continue;
        if (c == '\'')
            break;
        out += c;
    }
    return out.trimmed();
}

// Splits at commas outside parentheses (string literals are already empty).
inline QList<QByteArray> splitTopLevel(const QByteArray& code) {
    QList<QByteArray> parts;
    QByteArray current;
    int depth = 0;
    for (char c : code) {
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        if (c == ',' && depth == 0) {
            parts << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    parts << current.trimmed();
    return parts;
}

inline QByteArray firstWord(const QByteArray& code) {
    qsizetype n = 0;
    while (n < code.size() && isNameByte(code[n], n == 0))
        ++n;
    return code.left(n);
}

struct Parameter {
    QByteArray name;
    bool optional = false;
};

struct Procedure {
    QByteArray name;
    bool isPublic = true;
    std::vector<Parameter> params;
    QSet<QByteArray> locals;  // parameters, Dim names and labels, lower case
};

struct Statement {
    int line;
    int procedure;  // index in procedures
    QByteArray code;
};

struct ModuleFacts {
    QByteArray moduleName;
    std::vector<Procedure> procedures;
    QHash<QByteArray, int> byName;      // lower case -> procedure index
    QSet<QByteArray> moduleNames;       // module-level variables and constants, lower case
    QSet<QByteArray> publicVariables;   // lower case
    std::vector<Statement> statements;  // logical lines inside procedures
};

// One module's problems, with what the project check needs.
inline ModuleFacts parseVbModule(const QByteArray& bytes, QStringList& problems) {
    ModuleFacts facts;
    if (!bytes.isEmpty() && !bytes.endsWith("\r\n"))
        problems << "the last line has no CR LF";
    const QList<QByteArray> lines = bytes.split('\n');
    int continuations = 0;

    // Physical lines, then logical ones (continuations joined).
    struct Logical {
        int line;
        QByteArray text;
        qint64 bytes = 0;
    };
    std::vector<Logical> logical;
    bool continuing = false;
    for (int i = 0; i + 1 < lines.size() || (i < lines.size() && !lines[i].isEmpty()); ++i) {
        QByteArray line = lines[i];
        const int no = i + 1;
        const qint64 rawBytes = line.size() + 1;
        if (i + 1 < lines.size()) {
            if (!line.endsWith('\r'))
                problems << QStringLiteral("line %1: LF without CR").arg(no);
            else
                line.chop(1);
        }
        if (line.contains('\r'))
            problems << QStringLiteral("line %1: a lone CR").arg(no);
        for (char c : line) {
            const auto u = static_cast<unsigned char>(c);
            if ((u < 32 && c != '\t' && c != '\r') || u == 127) {
                problems << QStringLiteral("line %1: control character %2").arg(no).arg(int(u));
                break;
            }
        }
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
        const bool continued = line.endsWith(" _");
        if (continued) {
            if (++continuations > 24) {
                problems << QStringLiteral("line %1: more than 24 continuations").arg(no);
            }
            line.chop(2);
        } else {
            continuations = 0;
        }
        if (continuing) {
            logical.back().text += ' ' + line.trimmed();
            logical.back().bytes += rawBytes;
        } else {
            logical.push_back({no, line, rawBytes});
        }
        continuing = continued;
    }

    if (logical.size() > 0 && lines.size() - 1 > 65534) {
        problems << QStringLiteral("%1 lines, more than the 65,534 VB loads in a module")
                        .arg(lines.size() - 1);
    }

    static const QRegularExpression header(
        QStringLiteral("^(?:(public|private) )?(sub|function) ([^ (]+)\\((.*)\\)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression decl(
        QStringLiteral("^(Public|Private|Dim|Global)(?: Const)? ([^ ]+) [Aa]s "),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression vbName(QStringLiteral("^Attribute VB_Name = \"([^\"]*)\""));
    static const QHash<QByteArray, QByteArray> opens = {
        {"for", "next"}, {"do", "loop"}, {"with", "end with"}, {"while", "wend"}};
    int current = -1;
    QByteArray kind;
    std::vector<QByteArray> blocks;  // the closers expected, innermost last
    qint64 procBytes = 0;
    for (const Logical& l : logical) {
        const QByteArray code = codeOf(l.text);
        const QString text = QString::fromLatin1(code);
        const QByteArray lower = code.toLower();
        if (current >= 0)
            procBytes += l.bytes;
        if (code.isEmpty())
            continue;
        const QRegularExpressionMatch m = header.match(text);
        if (m.hasMatch()) {
            const QByteArray name = m.captured(3).toLatin1();
            if (current >= 0) {
                problems << QStringLiteral("line %1: %2 begins inside %3")
                                .arg(l.line)
                                .arg(QString::fromLatin1(name),
                                     QString::fromLatin1(facts.procedures[current].name));
            }
            if (!isVbIdentifier(name)) {
                problems << QStringLiteral("line %1: invalid procedure name %2")
                                .arg(l.line)
                                .arg(QString::fromLatin1(name));
            }
            if (facts.byName.contains(name.toLower()) ||
                facts.moduleNames.contains(name.toLower())) {
                problems << QStringLiteral("line %1: procedure %2 declared twice")
                                .arg(l.line)
                                .arg(QString::fromLatin1(name));
            }
            Procedure p;
            p.name = name;
            p.isPublic = m.captured(1).compare(QLatin1String("private"), Qt::CaseInsensitive) != 0;
            p.locals.insert(name.toLower());
            for (QByteArray part : splitTopLevel(m.captured(4).toLatin1())) {
                if (part.isEmpty())
                    continue;
                Parameter param;
                for (const char* word : {"optional ", "byval ", "byref "}) {
                    if (part.toLower().startsWith(word)) {
                        param.optional = param.optional || qstrcmp(word, "optional ") == 0;
                        part = part.mid(qsizetype(strlen(word)));
                    }
                }
                param.name = part.split(' ').first();
                if (!isVbIdentifier(param.name) || p.locals.contains(param.name.toLower())) {
                    problems << QStringLiteral("line %1: bad or repeated parameter %2")
                                    .arg(l.line)
                                    .arg(QString::fromLatin1(param.name));
                }
                p.locals.insert(param.name.toLower());
                p.params.push_back(param);
            }
            facts.byName.insert(name.toLower(), int(facts.procedures.size()));
            facts.procedures.push_back(std::move(p));
            current = int(facts.procedures.size()) - 1;
            kind = m.captured(2).toLower().toLatin1();
            blocks.clear();
            procBytes = l.bytes;
            continue;
        }
        if (lower == "end sub" || lower == "end function") {
            if (current < 0) {
                problems << QStringLiteral("line %1: %2 outside a procedure").arg(l.line).arg(text);
                continue;
            }
            const QString name = QString::fromLatin1(facts.procedures[current].name);
            if (lower != "end " + kind)
                problems << QStringLiteral("line %1: %2 ends %3").arg(l.line).arg(text, name);
            if (!blocks.empty()) {
                problems
                    << QStringLiteral("line %1: %2 ends with an open block").arg(l.line).arg(name);
            }
            if (procBytes > 65535) {
                problems << QStringLiteral("line %1: procedure %2 has %3 bytes")
                                .arg(l.line)
                                .arg(name)
                                .arg(procBytes);
            }
            current = -1;
            continue;
        }
        if (current < 0) {
            const QRegularExpressionMatch d = decl.match(text);
            if (d.hasMatch()) {
                const QByteArray name = d.captured(2).toLatin1();
                if (!isVbIdentifier(name) || facts.moduleNames.contains(name.toLower()) ||
                    facts.byName.contains(name.toLower())) {
                    problems << QStringLiteral("line %1: bad or repeated declaration %2")
                                    .arg(l.line)
                                    .arg(QString::fromLatin1(name));
                }
                facts.moduleNames.insert(name.toLower());
                if (d.captured(1).compare(QLatin1String("private"), Qt::CaseInsensitive) != 0 &&
                    d.captured(1).compare(QLatin1String("dim"), Qt::CaseInsensitive) != 0) {
                    facts.publicVariables.insert(name.toLower());
                }
            } else if (const QRegularExpressionMatch a = vbName.match(QString::fromLatin1(l.text));
                       a.hasMatch()) {
                facts.moduleName = a.captured(1).toLatin1();
            } else if (!lower.startsWith("option ")) {
                problems << QStringLiteral("line %1: statement outside a procedure: %2")
                                .arg(l.line)
                                .arg(text);
            }
            continue;
        }
        Procedure& proc = facts.procedures[current];
        const QByteArray word = firstWord(lower);
        auto close = [&](const QByteArray& closer) {
            if (blocks.empty() || blocks.back() != closer) {
                problems << QStringLiteral("line %1: %2 without its block").arg(l.line).arg(text);
            } else {
                blocks.pop_back();
            }
        };
        if (word == "if" && lower.endsWith(" then")) {
            blocks.push_back("end if");
        } else if (word == "elseif" || lower == "else") {
            if (blocks.empty() || blocks.back() != "end if") {
                problems << QStringLiteral("line %1: %2 outside an If block").arg(l.line).arg(text);
            }
        } else if (lower == "end if" || lower == "end with" || lower == "end select") {
            close(lower);
        } else if (lower.startsWith("select case ")) {
            blocks.push_back("end select");
        } else if (opens.contains(word)) {
            blocks.push_back(opens.value(word));
        } else if (word == "next" || word == "loop" || word == "wend") {
            close(word);
        } else if (word == "dim" || word == "static") {
            for (const QByteArray& part : splitTopLevel(code.mid(word.size()).trimmed())) {
                const QByteArray name = part.split(' ').first();
                if (!isVbIdentifier(name) || proc.locals.contains(name.toLower())) {
                    problems << QStringLiteral("line %1: bad or repeated local %2 in %3")
                                    .arg(l.line)
                                    .arg(QString::fromLatin1(name), QString::fromLatin1(proc.name));
                }
                proc.locals.insert(name.toLower());
            }
        } else if (code.endsWith(':') && firstWord(code).size() == code.size() - 1) {
            proc.locals.insert(lower.chopped(1));  // a label
        }
        facts.statements.push_back({l.line, current, code});
    }
    if (current >= 0) {
        problems << QStringLiteral("procedure %1 has no end")
                        .arg(QString::fromLatin1(facts.procedures[current].name));
    }
    return facts;
}

// Names a generated statement may use without declaring them: VB's own, DAO's, the controls
// the read functions test for.
inline bool isVbBuiltin(const QByteArray& lower) {
    static const QSet<QByteArray> names = {
        // statements and operators
        "if", "then", "else", "elseif", "end", "not", "and", "or", "is", "typeof", "set", "let",
        "dim", "as", "on", "error", "goto", "exit", "sub", "function", "call", "resume", "next",
        "true", "false", "null", "nothing", "new", "mod", "xor", "like", "static", "for", "to",
        "step", "each", "in", "do", "loop", "while", "until", "wend", "with", "select", "case",
        // functions and constants
        "vbcrlf", "chr", "chr$", "chrw", "chrw$", "ismissing", "isnull", "isempty", "err",
        // DAO
        "dbengine", "dblanggeneral", "dbdescending", "dbencrypt",
        // controls
        "checkbox", "optionbutton", "label", "textbox"};
    return names.contains(lower);
}

// The names a statement refers to: not members (after "."), not types (after "As"), not
// GoTo targets, not inside string literals (already empty).
inline QList<QByteArray> referencedNames(const QByteArray& code) {
    QList<QByteArray> out;
    QByteArray previous;
    for (qsizetype i = 0; i < code.size();) {
        const char c = code[i];
        if (isNameByte(c, true)) {
            qsizetype j = i + 1;
            while (j < code.size() && isNameByte(code[j], false))
                ++j;
            if (j < code.size() && code[j] == '$')
                ++j;
            const QByteArray name = code.mid(i, j - i);
            qsizetype k = i - 1;
            while (k >= 0 && code[k] == ' ')
                --k;
            const bool member = k >= 0 && code[k] == '.';
            const QByteArray prev = previous.toLower();
            if (!member && prev != "as" && prev != "goto")
                out << name;
            previous = name;
            i = j;
        } else if (c >= '0' && c <= '9') {
            while (i < code.size() && (isNameByte(code[i], false) || code[i] == '.'))
                ++i;
        } else {
            if (c != ' ')
                previous.clear();
            ++i;
        }
    }
    return out;
}

}  // namespace detail

// Problems found, each naming the line; empty when the module is sound.
inline QStringList checkVbModule(const QByteArray& bytes) {
    QStringList problems;
    detail::parseVbModule(bytes, problems);
    return problems;
}

// The modules of one project: each module's problems (prefixed with its number), then what
// crosses modules.
inline QStringList checkVbProject(const QList<QByteArray>& modules) {
    using namespace detail;
    QStringList problems;
    std::vector<ModuleFacts> facts;
    for (qsizetype m = 0; m < modules.size(); ++m) {
        QStringList own;
        facts.push_back(parseVbModule(modules[m], own));
        for (const QString& p : own)
            problems << QStringLiteral("module %1: %2").arg(m + 1).arg(p);
    }
    // Names visible in every module: public procedures and variables, module names.
    QHash<QByteArray, qsizetype> global;
    auto declareGlobal = [&](const QByteArray& lower, qsizetype m) {
        if (lower.isEmpty())
            return;
        if (global.contains(lower) && global.value(lower) != m) {
            problems << QStringLiteral("%1 is public in modules %2 and %3")
                            .arg(QString::fromLatin1(lower))
                            .arg(global.value(lower) + 1)
                            .arg(m + 1);
        }
        global.insert(lower, m);
    };
    for (qsizetype m = 0; m < qsizetype(facts.size()); ++m) {
        declareGlobal(facts[m].moduleName.toLower(), m);
        for (const Procedure& p : facts[m].procedures) {
            if (p.isPublic)
                declareGlobal(p.name.toLower(), m);
        }
        for (const QByteArray& v : facts[m].publicVariables)
            declareGlobal(v, m);
    }
    auto findProcedure = [&](qsizetype m, const QByteArray& lower) -> const Procedure* {
        if (auto it = facts[m].byName.constFind(lower); it != facts[m].byName.constEnd())
            return &facts[m].procedures[*it];
        if (auto g = global.constFind(lower); g != global.constEnd()) {
            const ModuleFacts& other = facts[*g];
            if (auto it = other.byName.constFind(lower); it != other.byName.constEnd())
                return &other.procedures[*it];
        }
        return nullptr;
    };
    for (qsizetype m = 0; m < qsizetype(facts.size()); ++m) {
        for (const Statement& s : facts[m].statements) {
            const Procedure& proc = facts[m].procedures[s.procedure];
            const QString where = QStringLiteral("module %1 line %2").arg(m + 1).arg(s.line);
            for (const QByteArray& name : referencedNames(s.code)) {
                const QByteArray lower = name.toLower();
                if (!proc.locals.contains(lower) && !facts[m].moduleNames.contains(lower) &&
                    !facts[m].byName.contains(lower) && !global.contains(lower) &&
                    !isVbBuiltin(lower)) {
                    problems << QStringLiteral("%1: %2 is not declared")
                                    .arg(where)
                                    .arg(QString::fromLatin1(name));
                }
            }
            // A call statement: a procedure name, then its arguments without parentheses.
            const QByteArray word = firstWord(s.code);
            if (word.isEmpty() || isVbBuiltin(word.toLower()))
                continue;
            const QByteArray rest = s.code.mid(word.size()).trimmed();
            if (rest.startsWith('=') || rest.startsWith('.') || rest.startsWith('(') ||
                rest.startsWith(':') || (!rest.isEmpty() && s.code[word.size()] != ' ')) {
                continue;
            }
            const Procedure* callee = findProcedure(m, word.toLower());
            if (!callee) {
                problems << QStringLiteral("%1: %2 is not a procedure of the project")
                                .arg(where)
                                .arg(QString::fromLatin1(word));
                continue;
            }
            const QList<QByteArray> args =
                rest.isEmpty() ? QList<QByteArray>() : splitTopLevel(rest);
            if (args.size() > qsizetype(callee->params.size())) {
                problems << QStringLiteral("%1: %2 arguments for the %3 parameters of %4")
                                .arg(where)
                                .arg(args.size())
                                .arg(callee->params.size())
                                .arg(QString::fromLatin1(callee->name));
            }
            for (size_t i = 0; i < callee->params.size(); ++i) {
                if (!callee->params[i].optional &&
                    (qsizetype(i) >= args.size() || args[qsizetype(i)].isEmpty())) {
                    problems << QStringLiteral("%1: no argument for %2 of %3")
                                    .arg(where)
                                    .arg(QString::fromLatin1(callee->params[i].name),
                                         QString::fromLatin1(callee->name));
                }
            }
        }
    }
    return problems;
}

}  // namespace velmor::test
