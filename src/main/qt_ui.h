// What the form asks of the Qt face: its dialogs, boxes and questions in Qt widgets, each
// reached through a hook that tests replace so that nothing modal waits for a click.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QElapsedTimer>

#include "form/dialogs.h"

class QWidget;

namespace bh {

using QuestionFunction =
    std::function<bool(QWidget* parent, const std::string& title, const std::string& question)>;
using TextFunction = std::function<std::optional<std::string>(
    QWidget* parent, const std::string& title, const std::string& prompt,
    const std::string& initial)>;

// A yes/no box, No the default; a one-line text box.
QuestionFunction& QuestionHook();
TextFunction& TextHook();

class QtFormUi : public FormUi {
  public:
    explicit QtFormUi(QWidget* parent) : parent_(parent) {}

    std::unique_ptr<FileDialog> MakeFileDialog(DialogKind kind, const std::string& filter,
                                               DialogDir currentDir) override;
    void ShowError(const ErrorReport& report) override;
    void ErrorBox(const std::string& title, const std::string& text) override;
    bool AskYesNo(const std::string& title, const std::string& question) override;
    std::optional<std::string> AskText(const std::string& title, const std::string& prompt,
                                       const std::string& initial) override;
    std::unique_ptr<ProgressBox> ShowProgress(const std::string& text, std::size_t total) override;
    void KeepResponsive() override;
    // QSettings of the user's scope, "Bankhaul/bankhaul".
    std::optional<std::string> ReadSetting(const std::string& key) override;
    void WriteSetting(const std::string& key, const std::string& value) override;

  private:
    QWidget* parent_;
    QElapsedTimer sinceEvents_;
};

}  // namespace bh
