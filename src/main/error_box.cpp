#include "main/error_box.h"

#include <QMessageBox>
#include <QString>

namespace bh {
namespace {

void ShowMessageBox(QWidget* parent, const std::string& title, const std::string& text,
                    const std::string& details) {
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title),
                    QString::fromStdString(text), QMessageBox::Ok, parent);
    // Behind "Show Details...", where a long path can be read whole and copied.
    if (!details.empty()) box.setDetailedText(QString::fromStdString(details));
    box.exec();
}

}  // namespace

ErrorBoxFunction& ErrorBoxHook() {
    static ErrorBoxFunction hook = ShowMessageBox;
    return hook;
}

void ShowErrorBox(QWidget* parent, const std::string& title, const std::string& text,
                  const std::string& details) {
    ErrorBoxHook()(parent, title, text, details);
}

}  // namespace bh
