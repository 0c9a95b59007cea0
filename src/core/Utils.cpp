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

}  // namespace velmor
