// The form driven without a toolkit: dialogs that answer from a script, an error box, questions
// and a progress box that record what they were shown, and a view that counts what it heard.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "form/dialogs.h"
#include "form/main_form.h"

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

// Puts a scripted dialog into a form's slot; the form keeps it, the test scripts it.
inline ScriptedDialog* Script(std::unique_ptr<FileDialog>& slot, const std::string& name,
                              std::vector<std::string>& journal) {
    auto dialog = std::make_unique<ScriptedDialog>(name, journal);
    ScriptedDialog* raw = dialog.get();
    slot = std::move(dialog);
    return raw;
}

class FakeUi : public FormUi {
  public:
    std::unique_ptr<FileDialog> MakeFileDialog(DialogKind, const std::string& filter,
                                               DialogDir) override {
        filters.push_back(filter);
        // Each is replaced by a scripted one before the test uses it.
        return std::make_unique<ScriptedDialog>("unscripted", journal);
    }
    void ShowError(const ErrorReport& report) override {
        errors.push_back({report.title, report.text});
        errorDetails.push_back(report.details);
    }
    void ErrorBox(const std::string& title, const std::string& text) override {
        ShowError({title, text, ""});
    }
    bool AskYesNo(const std::string& title, const std::string& question) override {
        questions.push_back(title + ": " + question);
        if (yesNo.empty()) {
            ADD_FAILURE() << "asked with no answer scripted: " << question;
            return false;
        }
        const bool answer = yesNo.front();
        yesNo.pop_front();
        return answer;
    }
    std::optional<std::string> AskText(const std::string& title, const std::string& prompt,
                                       const std::string& initial) override {
        questions.push_back(title + ": " + prompt + " [" + initial + "]");
        if (texts.empty()) {
            ADD_FAILURE() << "asked for text with no answer scripted: " << prompt;
            return std::nullopt;
        }
        std::optional<std::string> answer = texts.front();
        texts.pop_front();
        return answer;
    }
    std::unique_ptr<ProgressBox> ShowProgress(const std::string&, std::size_t) override {
        return nullptr;
    }
    void KeepResponsive() override {
        ++responsive;
        if (duringWork) duringWork();
    }
    std::optional<std::string> ReadSetting(const std::string& key) override {
        const auto found = settings.find(key);
        if (found == settings.end()) return std::nullopt;
        return found->second;
    }
    void WriteSetting(const std::string& key, const std::string& value) override {
        settings[key] = value;
    }

    std::vector<std::string> journal;
    std::vector<struct ErrorBox> errors;
    std::vector<std::string> errorDetails;  // one per error box
    std::vector<std::string> filters;       // of each file dialog, in the order made
    std::vector<std::string> questions;
    std::deque<bool> yesNo;
    std::deque<std::optional<std::string>> texts;
    int responsive = 0;
    std::map<std::string, std::string> settings;
    // What the user does while a long piece of work lets the face handle its input.
    std::function<void()> duringWork;
};

// Counts what the form told it, control by control.
class CountingView : public FormView {
  public:
    void Changed(Control control) override { ++changed[control]; }
    void LinesAdded(Control list, std::size_t first) override {
        ++added[list];
        if (first != expectedFirst[list]) ++outOfOrder;
        expectedFirst[list] = first + 1;
    }
    void LineChanged(Control list, std::size_t) override { ++lineChanged[list]; }
    void Reset() { *this = CountingView{}; }

    std::map<Control, int> changed;
    std::map<Control, int> added;
    std::map<Control, int> lineChanged;
    std::map<Control, std::size_t> expectedFirst;
    int outOfOrder = 0;
};

}  // namespace bh::test
