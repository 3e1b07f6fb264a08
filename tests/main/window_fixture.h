// A window whose dialogs answer from a script and whose error boxes are captured, so that a
// test can drive every command without a modal window waiting for a click.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "main/error_box.h"
#include "main/file_dialog.h"
#include "main/main_form.h"

namespace bh::test {

// Each Execute takes the next answer (a path to confirm, or nullopt to cancel) and writes
// "name:offered file name" into the journal shared by all dialogs of the window.
class ScriptedDialog : public FileDialog {
  public:
    ScriptedDialog(std::string name, std::vector<std::string>& journal)
        : name_(std::move(name)), journal_(journal) {}

    std::deque<std::optional<std::string>> answers;

    bool Execute() override {
        journal_.push_back(name_ + ":" + fileName_);
        if (answers.empty()) {
            ADD_FAILURE() << name_ << " shown with no answer scripted";
            return false;
        }
        std::optional<std::string> answer = answers.front();
        answers.pop_front();
        if (!answer) return false;
        fileName_ = *answer;
        return true;
    }
    std::string FileName() const override { return fileName_; }
    void SetFileName(const std::string& name) override { fileName_ = name; }

  private:
    std::string name_;
    std::vector<std::string>& journal_;
    std::string fileName_;
};

struct ErrorBox {
    std::string title;
    std::string text;
    bool operator==(const ErrorBox&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const ErrorBox& box) {
    return os << "[" << box.title << "] " << box.text;
}

class WindowTest : public ::testing::Test {
  protected:
    WindowTest() {
        saved_ = ErrorBoxHook();
        ErrorBoxHook() = [this](QWidget*, const std::string& title, const std::string& text) {
            errors.push_back({title, text});
        };
        form = std::make_unique<TMainF>();
        rom = Script(form->OpenRomDlg, "OpenRomDlg");
        ctl = Script(form->OpenCtlDlg, "OpenCtlDlg");
        saveCtl = Script(form->SaveCtlDlg, "SaveCtlDlg");
        saveTbl = Script(form->SaveTblDlg, "SaveTblDlg");
        tbl = Script(form->OpenTblDlg, "OpenTblDlg");
    }
    ~WindowTest() override {
        form.reset();
        ErrorBoxHook() = saved_;
    }

    // Confirms the next dialog with path and clicks the button that shows it.
    void Choose(QPushButton* button, ScriptedDialog* dialog, const std::string& path) {
        dialog->answers.push_back(path);
        button->click();
    }

    std::vector<std::string> journal;
    std::vector<ErrorBox> errors;
    std::unique_ptr<TMainF> form;
    ScriptedDialog* rom;
    ScriptedDialog* ctl;
    ScriptedDialog* saveCtl;
    ScriptedDialog* saveTbl;
    ScriptedDialog* tbl;

  private:
    ScriptedDialog* Script(std::unique_ptr<FileDialog>& slot, const std::string& name) {
        auto dialog = std::make_unique<ScriptedDialog>(name, journal);
        ScriptedDialog* raw = dialog.get();
        slot = std::move(dialog);
        return raw;
    }

    ErrorBoxFunction saved_;
};

std::vector<std::string> ListLines(const QListWidget* list);

// What the list shows as the line's tooltip when the mouse rests on it (the window must be
// shown); empty for none.
std::string LineToolTip(QListWidget* list, int row);

// Every path, enabled state, list line and selection of the window, as one text, so that a
// test can show that a command changed nothing.
std::string Snapshot(const TMainF& form);

// The enabled states that commands change, e.g. "Search=1 Rip=0 View=0 OpenTbl=0 Create=0
// Export=0".
std::string Buttons(const TMainF& form);

}  // namespace bh::test
