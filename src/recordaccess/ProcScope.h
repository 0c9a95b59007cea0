#pragma once

// The identifiers of one emitted procedure. Its parameters, its local variables, its own
// name and the module variables it uses must all differ (VB compares them without letter
// case), also where a prefix or a suffix is put on a parameter name from Names: a field
// named "¤_OrderID" next to a key OrderID, or one named "t_m_p_1", would otherwise
// declare the same name twice.

#include <QSet>
#include <QString>

namespace velmor {

class ProcScope {
  public:
    // A name the procedure refers to as it is (its own name, a module variable).
    void reserve(const QString& name);
    // base, or base with the first free numeric suffix 2, 3, ... when base is taken.
    QString add(const QString& base);

  private:
    QSet<QString> taken_;  // lower case
};

}  // namespace velmor
