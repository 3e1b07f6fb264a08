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
#include "support/form_fixture.h"

namespace bh::test {

class WindowTest : public ::testing::Test {
  protected:
    WindowTest() {
        saved_ = ErrorBoxHook();
        ErrorBoxHook() = [this](QWidget*, const std::string& title, const std::string& text,
                                const std::string& details) {
            errors.push_back({title, text});
            errorDetails.push_back(details);
        };
        form = std::make_unique<TMainF>();
        // Most tests hold the fixed measure's window, as it always was; the window starts with
        // Exact checked (exact_test.cpp).
        form->ExactRip->setChecked(false);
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
    std::vector<std::string> errorDetails;  // one per error box
    std::unique_ptr<TMainF> form;
    ScriptedDialog* rom;
    ScriptedDialog* ctl;
    ScriptedDialog* saveCtl;
    ScriptedDialog* saveTbl;
    ScriptedDialog* tbl;

    ScriptedDialog* Script(std::unique_ptr<FileDialog>& slot, const std::string& name) {
        return test::Script(slot, name, journal);
    }

  private:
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
