#include "main/error_box.h"

#include <new>

#include <QCoreApplication>
#include <QMessageBox>
#include <QString>

#include "common/error.h"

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

bool RunReported(QWidget* parent, const std::function<void()>& command) {
    std::string text;
    try {
        command();
        return true;
    } catch (const Error& e) {
        text = ErrorBoxText(e);
    } catch (const std::bad_alloc&) {
        // The message lives with all the others in the error layer.
        try {
            ThrowOutOfMemory();
        } catch (const Error& e) {
            text = ErrorBoxText(e);
        }
    } catch (const std::exception& e) {
        // Anything else the library throws ends the command the same way: an exception must
        // never unwind through Qt's event loop, which would end the program.
        text = ErrorBoxText(e);
    }
    ShowErrorBox(parent, ErrorBoxTitle(QCoreApplication::applicationFilePath().toStdString()),
                 text);
    return false;
}

}  // namespace bh
