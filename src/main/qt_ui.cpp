/*
 * Answers the form's requests with modal Qt boxes, file dialogs and per-user settings, converting
 * text between std::string and QString on the way. Yes/no questions and text prompts pass through
 * two process-wide hooks that start as the boxes defined here, while file dialogs and progress
 * boxes are created on the spot and owned by the caller. The window given at construction is the
 * parent for them all.
 */
#include "main/qt_ui.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSettings>

#include "main/error_box.h"
#include "main/file_dialog.h"

namespace bh {
namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Reading and writing must use this same pair, or stored settings are no longer found.
const QString kSettingsOwner = QStringLiteral("Bankhaul");
const QString kSettingsName = QStringLiteral("bankhaul");

// Any result other than Yes counts as a refusal.
bool AskInBox(QWidget* parent, const std::string& title, const std::string& question) {
    return QMessageBox::question(parent, Q(title), Q(question), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

std::optional<std::string> TextInBox(QWidget* parent, const std::string& title,
                                     const std::string& prompt, const std::string& initial) {
    // getText returns an empty string on cancel, so only this flag tells a cancelled prompt from
    // an empty answer that was accepted.
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, Q(title), Q(prompt), QLineEdit::Normal, Q(initial), &ok);
    if (!ok) return std::nullopt;
    return text.toStdString();
}

class QtProgressBox : public ProgressBox {
  public:
    QtProgressBox(QWidget* parent, const std::string& text, std::size_t total)
        : dialog_(Q(text), QStringLiteral("Cancel"), 0, static_cast<int>(total), parent) {
        dialog_.setWindowModality(Qt::WindowModal);
        // Only work that takes a while shows the dialog at all.
        dialog_.setMinimumDuration(500);
    }
    ~QtProgressBox() override { dialog_.reset(); }

    bool Step(std::size_t done) override {
        // On a window-modal dialog setValue also processes pending events, which lets a click on
        // Cancel arrive before the check below.
        dialog_.setValue(static_cast<int>(done));
        return !dialog_.wasCanceled();
    }

  private:
    QProgressDialog dialog_;
};

}  // namespace

QuestionFunction& QuestionHook() {
    // Handed out by reference, so assigning to it redirects later AskYesNo calls.
    static QuestionFunction hook = AskInBox;
    return hook;
}

TextFunction& TextHook() {
    static TextFunction hook = TextInBox;
    return hook;
}

std::unique_ptr<FileDialog> QtFormUi::MakeFileDialog(DialogKind kind, const std::string& filter,
                                                     DialogDir currentDir) {
    return std::make_unique<QtFileDialog>(kind, filter, parent_, currentDir);
}

void QtFormUi::ShowError(const ErrorReport& report) {
    ShowErrorBox(parent_, report.title, report.text, report.details);
}

void QtFormUi::ErrorBox(const std::string& title, const std::string& text) {
    ShowErrorBox(parent_, title, text);
}

bool QtFormUi::AskYesNo(const std::string& title, const std::string& question) {
    return QuestionHook()(parent_, title, question);
}

std::optional<std::string> QtFormUi::AskText(const std::string& title, const std::string& prompt,
                                             const std::string& initial) {
    return TextHook()(parent_, title, prompt, initial);
}

std::unique_ptr<ProgressBox> QtFormUi::ShowProgress(const std::string& text, std::size_t total) {
    return std::make_unique<QtProgressBox>(parent_, text, total);
}

// The first call finds the timer invalid and goes on; after that a call 29 ms later returns at
// once, one at 30 ms runs the events.
void QtFormUi::KeepResponsive() {
    // Often enough to feel immediate, seldom enough that a flood of lines is not slowed by it.
    if (sinceEvents_.isValid() && sinceEvents_.elapsed() < 30) return;
    // Handlers of user input can run in here, before the caller continues.
    QCoreApplication::processEvents();
    sinceEvents_.restart();
}

std::optional<std::string> QtFormUi::ReadSetting(const std::string& key) {
    const QSettings settings(kSettingsOwner, kSettingsName);
    const QVariant value = settings.value(Q(key));
    // A key never stored gives an invalid value, kept apart from a stored empty text.
    if (!value.isValid()) return std::nullopt;
    return value.toString().toStdString();
}

void QtFormUi::WriteSetting(const std::string& key, const std::string& value) {
    QSettings settings(kSettingsOwner, kSettingsName);
    settings.setValue(Q(key), Q(value));
}

}  // namespace bh
