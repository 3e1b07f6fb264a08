// The window's file dialogs, reached through a small interface so that tests can script them.
#pragma once

#include <string>

#include <QStringList>

class QWidget;

namespace bh {

class FileDialog {
  public:
    virtual ~FileDialog() = default;
    // Shows the dialog modally; true when the user confirmed a file, false when cancelled.
    virtual bool Execute() = 0;
    // The full path of the file last confirmed, or the name last set.
    virtual std::string FileName() const = 0;
    // The name offered the next time the dialog is shown.
    virtual void SetFileName(const std::string& name) = 0;
};

// Folder: chooses an existing folder, whose path is the file name.
enum class DialogKind { Open, Save, Folder };

// Whether confirming a choice makes its folder the process's current directory, as the four
// tabs' dialogs do; the sound browser's keep out of it.
enum class DialogDir { Follow, Keep };

// "Description|pattern|Description|pattern..." as Qt's name filters, "Description (pattern)";
// a pattern list separated by ";" becomes one separated by blanks.
QStringList NameFilters(const std::string& filter);

// A Qt file dialog that behaves as the program expects whatever the platform's native dialog
// would do: open accepts a name that does not exist yet, save never asks before replacing a
// file, and a confirmed file's folder becomes the current directory. It remembers the name and
// the filter of its last confirmation; a cancel changes neither.
class QtFileDialog : public FileDialog {
  public:
    QtFileDialog(DialogKind kind, const std::string& filter, QWidget* parent,
                 DialogDir currentDir = DialogDir::Follow);

    bool Execute() override;
    std::string FileName() const override { return fileName_; }
    void SetFileName(const std::string& name) override { fileName_ = name; }

    DialogKind Kind() const { return kind_; }
    // The filter as the window gave it, "Description|pattern|...".
    const std::string& Filter() const { return filterText_; }

  private:
    DialogKind kind_;
    std::string filterText_;
    QStringList filters_;
    QString filter_;
    std::string fileName_;
    QWidget* parent_;
    DialogDir currentDir_;
};

}  // namespace bh
