// The form's file dialogs in Qt.
#pragma once

#include <string>

#include <QStringList>

#include "form/dialogs.h"

class QWidget;

namespace bh {

// "Description|pattern|Description|pattern..." as Qt's name filters, "Description (pattern)";
// a pattern list separated by ";" becomes one separated by blanks, and a description that ends
// with it already ("ROM images (*.z64 *.v64)") is taken as it is.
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
