#include "main/window_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolTip>

namespace bh::test {

std::vector<std::string> ListLines(const QListWidget* list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
    return lines;
}

std::string LineToolTip(QListWidget* list, int row) {
    QToolTip::hideText();
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QHelpEvent event(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
}

namespace {

std::string Describe(const QListWidget* list) {
    std::string text = "[";
    for (int i = 0; i < list->count(); ++i) {
        if (i > 0) text += "|";
        text += list->item(i)->text().toStdString();
        if (list->item(i)->isSelected()) text += "*";
    }
    return text + "] row " + std::to_string(list->currentRow());
}

}  // namespace

std::string Buttons(const TMainF& form) {
    auto on = [](const QWidget* w) { return w->isEnabled() ? "1" : "0"; };
    return std::string("Search=") + on(form.SearchBtn) + " Rip=" + on(form.RipBtn) +
           " View=" + on(form.ViewInstBtn) + " OpenTbl=" + on(form.OpenTblBtn) +
           " Create=" + on(form.CreateSmpBtn) + " Export=" + on(form.ExportInstBtn);
}

std::string Snapshot(const TMainF& form) {
    auto text = [](const QLineEdit* e) { return e->text().toStdString(); };
    return Buttons(form) + "\nRomFile=" + text(form.RomFile) + "\nCtlFile=" + text(form.CtlFile) +
           "\nCtlFile2=" + text(form.CtlFile2) + "\nTblFile=" + text(form.TblFile) +
           "\nSoundPos=" + Describe(form.SoundPos) + "\nBankInfo=" + Describe(form.BankInfo) +
           "\nStatus=" + Describe(form.Status) +
           "\nMakeDir=" + (form.MakeDir->isChecked() ? "1" : "0") +
           " Wav=" + (form.CreaWav->isChecked() ? "1" : "0") +
           " Aif=" + (form.CreaAif->isChecked() ? "1" : "0") +
           " Raw=" + (form.CreaRaw->isChecked() ? "1" : "0");
}

}  // namespace bh::test
