// A form over a fake face, with every dialog scripted.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "form/main_form.h"
#include "support/builders.h"
#include "support/form_fixture.h"

namespace bh::test {

// The expected title of error boxes. It equals the file name in the program path set below without
// its .exe, so the two have to change together.
inline const std::string kTitle = "test_form";

class FormTest : public ::testing::Test {
  protected:
    FormTest() : form(ui) {
        form.SetProgramPath("/usr/lib/bankhaul/test_form.exe");
        // The view counts the updates the form reports, which lets tests check how often a control
        // was redrawn as well as its state.
        form.SetView(&view);
        rom = Script(form.OpenRomDlg, "OpenRomDlg", ui.journal);
        ctl = Script(form.OpenCtlDlg, "OpenCtlDlg", ui.journal);
        saveCtl = Script(form.SaveCtlDlg, "SaveCtlDlg", ui.journal);
        saveTbl = Script(form.SaveTblDlg, "SaveTblDlg", ui.journal);
        tbl = Script(form.OpenTblDlg, "OpenTblDlg", ui.journal);
        sf2 = Script(form.SaveSf2Dlg, "SaveSf2Dlg", ui.journal);
        ripDir = Script(form.RipDirDlg, "RipDirDlg", ui.journal);
        outDir = Script(form.OutDirDlg, "OutDirDlg", ui.journal);
    }

    // Confirms the next dialog with path and clicks the button that shows it.
    void Choose(Control button, ScriptedDialog* dialog, const std::string& path) {
        // Queued before the click, because the click shows the dialog and takes its answer before
        // it returns.
        dialog->answers.push_back(path);
        form.Click(button);
    }

    // "Search=1 Rip=0 ..." for the buttons the commands enable.
    std::string Buttons() const {
        auto on = [](const ButtonState& b) { return b.enabled ? "1" : "0"; };
        return std::string("Search=") + on(form.SearchBtn) + " Rip=" + on(form.RipBtn) +
               " RipFolder=" + on(form.RipFolderBtn) + " View=" + on(form.ViewInstBtn) +
               " OpenTbl=" + on(form.OpenTblBtn) + " Create=" + on(form.CreateSmpBtn) +
               " Export=" + on(form.ExportInstBtn);
    }

    // Replaces the whole selection rather than adding to it: with two lines listed, Select({1})
    // passes {0, 1} and an empty list clears both. A line past the end makes at() throw.
    void Select(std::vector<std::size_t> lines) {
        std::vector<uint8_t> selected(form.SoundPos.lines.size(), 0);
        for (std::size_t line : lines) selected.at(line) = 1;
        form.SetSelection(Control::SoundPos, selected);
    }

    // Declared before form, whose constructor receives it, and therefore also destroyed after it.
    FakeUi ui;
    MainForm form;
    CountingView view;
    ScriptedDialog* rom;
    ScriptedDialog* ctl;
    ScriptedDialog* saveCtl;
    ScriptedDialog* saveTbl;
    ScriptedDialog* tbl;
    ScriptedDialog* sf2;
    ScriptedDialog* ripDir;
    ScriptedDialog* outDir;
};

}  // namespace bh::test
