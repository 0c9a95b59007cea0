#include "ui/GenDBInterface.h"

#include "core/PublicVariables.h"

#include <QListWidget>

#include <exception>

namespace velmor::ui {

namespace {

bool isBlank(const QString& text) {
    for (QChar c : text) {
        if (c != u' ')
            return false;
    }
    return true;
}

}  // namespace

bool retreiveTableList(const QString& dbPath, dao::DBEngine& engine, QListWidget& list,
                       Host& host) {
    list.clear();
    if (isBlank(dbPath))
        return true;

    host.setBusyCursor(true);
    QString stage = QStringLiteral("Error during opening of databse for table info retrival:");
    try {
        std::unique_ptr<dao::Database> db = engine.openDatabase(dbPath);
        stage = QStringLiteral("Unknown error:");
        for (const dao::TableDef& t : db->schema().tableDefs) {
            if (dao::isSystemTable(t))
                continue;
            auto* item = new QListWidgetItem(t.name, &list);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        stage = QStringLiteral("Error during closing of databse for table info retrival:");
        db.reset();
    } catch (const std::exception& e) {
        // The pointer is normal again before the user has to answer the message.
        host.setBusyCursor(false);
        // The reader's own words say what is wrong with the file; the fixed lines say where.
        host.showWarning(stage + pblCrLf +
                         QStringLiteral("GenDBInterface.retreiveTableList(DBpath As String)") +
                         pblCrLf + pblCrLf + QString::fromUtf8(e.what()));
        return false;
    }
    host.setBusyCursor(false);
    return true;
}

}  // namespace velmor::ui
