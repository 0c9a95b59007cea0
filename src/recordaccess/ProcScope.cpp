#include "recordaccess/ProcScope.h"

namespace velmor {

void ProcScope::reserve(const QString& name) {
    taken_.insert(name.toLower());
}

QString ProcScope::add(const QString& base) {
    QString name = base;
    for (int n = 2; taken_.contains(name.toLower()); ++n)
        name = base + QString::number(n);
    taken_.insert(name.toLower());
    return name;
}

}  // namespace velmor
