#include "main/identity.h"

#include <QApplication>
#include <QDirIterator>
#include <QIcon>
#include <QString>

namespace bh {

QIcon ApplicationIcon() {
    QIcon icon;
    QDirIterator it(QStringLiteral(":/icons"), {QStringLiteral("*.png")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) icon.addFile(it.next());
    return icon;
}

void SetUpApplicationIdentity() {
    QApplication::setApplicationName(QStringLiteral("Bankhaul"));
    QApplication::setApplicationVersion(QStringLiteral(BANKHAUL_VERSION));
    // Wayland compositors find the menu entry, and with it the icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("bankhaul"));
    QApplication::setWindowIcon(ApplicationIcon());
}

}  // namespace bh
