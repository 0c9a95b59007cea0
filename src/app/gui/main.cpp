// velmor: the main window over the conversion core.

#include "app/Wiring.h"
#include "core/PublicVariables.h"
#include "ui/Pictures.h"
#include "ui/Principale.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmor"));
    QApplication::setOrganizationName(QStringLiteral("Velmor"));
    QApplication::setApplicationVersion(velmor::pblVersion());
    QApplication::setWindowIcon(velmor::ui::appIcon());
    // Matches the installed velmor.desktop, so the desktop shows its icon for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("velmor"));

    const std::unique_ptr<dao::DBEngine> engine = velmor::defaultEngine();
    velmor::ui::Principale window(*engine, velmor::defaultGenerators());
    window.load();
    window.show();
    return app.exec();
}
