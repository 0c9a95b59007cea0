#include "core/Utils.h"

namespace velmor {

QString ReplaceAll(QString& text, const QString& search, const QString& replacement) {
    if (search.isEmpty())
        return text;
    qsizetype p = text.indexOf(search, 0, Qt::CaseSensitive);
    while (p >= 0) {
        text.replace(p, search.size(), replacement);
        p = text.indexOf(search, p, Qt::CaseSensitive);
    }
    return text;
}

QString DropLastChar(const QString& text) {
    return text.isEmpty() ? text : text.chopped(1);
}

QString LowerCase(const QString& text) {
    const qsizetype n = text.size();
    const QChar* s = text.constData();
    qsizetype firstUpper = -1;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (c >= 0x80)
            return text.toLower();
        if (firstUpper < 0 && c >= u'A' && c <= u'Z')
            firstUpper = i;
    }
    if (firstUpper < 0)
        return text;
    QString out = text;
    QChar* d = out.data();
    for (qsizetype i = firstUpper; i < n; ++i) {
        const char16_t c = d[i].unicode();
        if (c >= u'A' && c <= u'Z')
            d[i] = QChar(char16_t(c + (u'a' - u'A')));
    }
    return out;
}

}  // namespace velmor
