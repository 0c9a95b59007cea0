#pragma once

// The global texts every generator writes, and the values one conversion leaves behind
// for the generators that run after it.

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmor {

class Names;

inline const QString pblCrLf = QStringLiteral("\r\n");
inline const QString pblQuote = QStringLiteral("\"");
inline const QString pblIndent = QStringLiteral("  ");
inline const QString pblObjectsDoneLabel = QStringLiteral("Objects done: ");
inline const QString pblProgressBarName = QStringLiteral("Velmor") + QStringLiteral("ProgressBar");
// major.minor.revision of the program, without leading zeros.
const QString& pblVersion();
// The stamp of every emitted module head and procedure.
QString generatedByStamp();

// The table check marks of one conversion, in list order; lookups ignore letter case.
class SelectedTables {
  public:
    void clear() {
        entries_.clear();
        index_.clear();
    }
    void add(const QString& name, bool checked) {
        entries_.emplace_back(name, checked);
        // The first of names equal but for letter case answers, as a search in order would.
        const QString key = name.toCaseFolded();
        if (!index_.contains(key))
            index_.insert(key, checked);
    }
    // nullopt for a name that is not in the list.
    std::optional<bool> find(const QString& name) const;
    // A name missing from the list counts as not selected.
    bool isSelected(const QString& name) const { return find(name).value_or(false); }
    const std::vector<std::pair<QString, bool>>& entries() const { return entries_; }

  private:
    std::vector<std::pair<QString, bool>> entries_;
    // Every generator looks up every table: a search of the list would be quadratic.
    QHash<QString, bool> index_;  // case-folded name -> check mark
};

// Values that the driver and the generators set during a conversion and keep until the
// next one (the public variables of one run).
struct RunState {
    QString pblGeneratedBy;
    QString pblPasswordClause;
    QString pblEncryptClause;
    SelectedTables pblSelectedTables;
    int64_t pblProgressStepCount = 0;
    int64_t pblProcedureCount = 0;
    QStringList procedureList;  // the procedures GenerateDatabase calls, in the order written
    QStringList pblTableOrder;  // local tables in dependency order, left by the records module
    // Identifiers for the database being converted, made once so the modules agree.
    std::shared_ptr<Names> names;
    // Binary and OLE record values that could not be written as literals.
    int64_t binaryValuesLeftOut = 0;
    // Physical lines of the module the last generator completed.
    int64_t lastModuleLines = 0;
};

}  // namespace velmor
