#include "main/error_box.h"

#include <QMessageBox>
#include <QString>

namespace bh {
namespace {

void ShowMessageBox(QWidget* parent, const std::string& title, const std::string& text) {
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title),
                    QString::fromStdString(text), QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace

ErrorBoxFunction& ErrorBoxHook() {
    static ErrorBoxFunction hook = ShowMessageBox;
    return hook;
}

void ShowErrorBox(QWidget* parent, const std::string& title, const std::string& text) {
    ErrorBoxHook()(parent, title, text);
}

}  // namespace bh
