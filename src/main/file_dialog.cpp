#include "main/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace bh {

QStringList NameFilters(const std::string& filter) {
    QStringList parts = QString::fromStdString(filter).split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        // A description that already ends with its patterns is shown as it is.
        const QString own = " (" + patterns + ")";
        filters << (parts[i].endsWith(own) ? parts[i] : parts[i] + own);
    }
    return filters;
}

QtFileDialog::QtFileDialog(DialogKind kind, const std::string& filter, QWidget* parent,
                           DialogDir currentDir)
    : kind_(kind),
      filterText_(filter),
      filters_(NameFilters(filter)),
      parent_(parent),
      currentDir_(currentDir) {}

bool QtFileDialog::Execute() {
    QFileDialog dialog(parent_);
    // The native dialogs differ by platform in what they accept; Qt's own behaves the same
    // everywhere and has a plain field for typing the name.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // AnyFile lets an open dialog take a name that does not exist: the command that opens the
    // file reports it.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (kind_ == DialogKind::Folder) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setDirectory(fileName_.empty() ? QDir::currentPath()
                                              : QString::fromStdString(fileName_));
    } else {
        if (kind_ == DialogKind::Save) {
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        } else {
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
        }
        dialog.setNameFilters(filters_);
        if (!filter_.isEmpty()) dialog.selectNameFilter(filter_);
        dialog.setDirectory(QDir::currentPath());
        if (!fileName_.empty()) dialog.selectFile(QString::fromStdString(fileName_));
    }

    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return false;
    fileName_ = QDir::toNativeSeparators(files.first()).toStdString();
    filter_ = dialog.selectedNameFilter();
    if (currentDir_ == DialogDir::Follow) QDir::setCurrent(QFileInfo(files.first()).absolutePath());
    return true;
}

}  // namespace bh
