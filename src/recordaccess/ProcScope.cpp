#include "recordaccess/ProcScope.h"

#include "core/Utils.h"

namespace velmor {

void ProcScope::reserve(const QString& name) {
    taken_.insert(LowerCase(name));
}

QString ProcScope::add(const QString& base) {
    QString name = base;
    QString lower = LowerCase(name);
    for (int n = 2; taken_.contains(lower); ++n) {
        name = base + QString::number(n);
        lower = LowerCase(name);
    }
    taken_.insert(lower);
    return name;
}

}  // namespace velmor
