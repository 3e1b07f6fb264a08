// The Qt side of the file dialogs and of the error box, driven through their modal loops.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "common/file.h"
#include "main/error_box.h"
#include "main/file_dialog.h"
#include "main/main_form.h"
#include "support/builders.h"

namespace bh::test {
namespace {

// Runs act on the modal window of type W that the caller is about to show, once it is up.
// Should it never come, or a further modal window (an overwrite question) follow, those are
// closed so that the test fails instead of waiting for a click.
template <typename W>
void OnNextModal(std::function<void(W*)> act, int attempts = 200) {
    QTimer::singleShot(5, [act, attempts] {
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        if (w == nullptr) {
            if (attempts > 0) return OnNextModal<W>(act, attempts - 1);
            ADD_FAILURE() << "no modal window of the expected kind";
            if (QWidget* other = QApplication::activeModalWidget()) other->close();
            return;
        }
        act(w);
        QTimer::singleShot(50, [first = QPointer<W>(w)] {
            // Only while the first window is still up: a later test's window is no business.
            if (first.isNull() || !first->isVisible()) return;
            QWidget* still = QApplication::activeModalWidget();
            if (still != nullptr && still != first) {
                ADD_FAILURE() << "a further modal window came up";
                still->close();
            }
        });
    });
}

// What the dialog's accept button does (QFileDialog hides accept() from callers).
void Confirm(QFileDialog* d) {
    static_cast<QDialog*>(d)->accept();
}

std::string Canonical(const std::string& path) {
    return std::filesystem::weakly_canonical(path).string();
}

TEST(FileDialogFilters, EachPairBecomesOneQtFilter) {
    const struct {
        const char* filter;
        QStringList expected;
    } cases[] = {
        {"V64 Files ( *.v64 )|*.v64|All Files ( *.* )|*.*",
         {"V64 Files ( *.v64 ) (*.v64)", "All Files ( *.* ) (*.*)"}},
        {"Control Files ( *.ctl )|*.ctl", {"Control Files ( *.ctl ) (*.ctl)"}},
        {"Tablel Files ( *.tbl )|*.tbl", {"Tablel Files ( *.tbl ) (*.tbl)"}},
        {"Samples|*.wav;*.aifc", {"Samples (*.wav *.aifc)"}},
        // A description that names its patterns already is not given them twice.
        {"ROM images (*.z64 *.v64)|*.z64;*.v64|All Files ( *.* )|*.*",
         {"ROM images (*.z64 *.v64)", "All Files ( *.* ) (*.*)"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NameFilters(c.filter), c.expected) << c.filter;
    }
}

TEST(QtFileDialogTest, TheWindowsFiveDialogsWithTheirFilters) {
    TMainF form;
    const struct {
        const char* name;
        const FileDialog* dialog;
        DialogKind kind;
        const char* filter;
    } cases[] = {
        {"OpenRomDlg", form.OpenRomDlg.get(), DialogKind::Open,
         "V64 Files ( *.v64 )|*.v64|"
         "ROM images (*.z64 *.v64 *.n64 *.rom *.bin)|*.z64;*.v64;*.n64;*.rom;*.bin|"
         "All Files ( *.* )|*.*"},
        {"OpenCtlDlg", form.OpenCtlDlg.get(), DialogKind::Open,
         "Control Files ( *.ctl )|*.ctl|All Files ( *.* )|*.*"},
        {"SaveCtlDlg", form.SaveCtlDlg.get(), DialogKind::Save, "Control Files ( *.ctl )|*.ctl"},
        {"SaveTblDlg", form.SaveTblDlg.get(), DialogKind::Save, "Table Files ( *.tbl )|*.tbl"},
        {"OpenTblDlg", form.OpenTblDlg.get(), DialogKind::Open,
         "Tablel Files ( *.tbl )|*.tbl|All Files ( *.* )|*.*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* dialog = dynamic_cast<const QtFileDialog*>(c.dialog);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Kind(), c.kind);
        EXPECT_EQ(dialog->Filter(), c.filter);
        EXPECT_EQ(dialog->FileName(), "");
    }
}

TEST(QtFileDialogTest, OpenTakesANewNameAndKeepsOnlyWhatWasConfirmed) {
    CurrentDirGuard keepCwd;
    TempDir dir;
    std::filesystem::create_directory(dir / "roms");
    const std::string chosen = dir / "roms/new.v64";  // does not exist
    const QStringList filters = NameFilters("V64 Files ( *.v64 )|*.v64|All Files ( *.* )|*.*");
    QtFileDialog dialog(DialogKind::Open, "V64 Files ( *.v64 )|*.v64|All Files ( *.* )|*.*",
                        nullptr);

    OnNextModal<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(d->nameFilters(), filters);
        EXPECT_EQ(d->selectedNameFilter(), filters[0]);
        d->selectFile(QString::fromStdString(chosen));
        Confirm(d);
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), chosen);
    EXPECT_EQ(Canonical(CurrentDir()), Canonical(dir / "roms"));

    // A cancel keeps the name, the filter and the current directory of the last confirmation.
    ChangeDir(dir.path());
    OnNextModal<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->selectedFiles(), QStringList{QString::fromStdString(chosen)});
        d->selectNameFilter(filters[1]);
        d->selectFile(QString::fromStdString(dir / "other.v64"));
        d->reject();
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), chosen);
    EXPECT_EQ(Canonical(CurrentDir()), Canonical(dir.path()));

    OnNextModal<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->selectedNameFilter(), filters[0]);
        d->selectNameFilter(filters[1]);
        Confirm(d);
    });
    ASSERT_TRUE(dialog.Execute());
    OnNextModal<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->selectedNameFilter(), filters[1]);
        d->reject();
    });
    EXPECT_FALSE(dialog.Execute());
}

TEST(QtFileDialogTest, SaveOffersTheNameSetAndReplacesWithoutAsking) {
    CurrentDirGuard keepCwd;
    TempDir dir;
    const std::string existing = dir / "game[00].tbl";
    WriteFile(existing, {1, 2, 3});
    QtFileDialog dialog(DialogKind::Save, "Table Files ( *.tbl )|*.tbl", nullptr);
    dialog.SetFileName(existing);
    OnNextModal<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(d->selectedFiles(), QStringList{QString::fromStdString(existing)});
        Confirm(d);
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), existing);
    EXPECT_EQ(Canonical(CurrentDir()), Canonical(dir.path()));
}

// The Sounds tab's dialogs leave the current directory to the four tabs; its export dialog
// chooses a folder.
TEST(QtFileDialogTest, KeepLeavesTheCurrentDirectoryAndFolderChoosesOne) {
    CurrentDirGuard keepCwd;
    TempDir dir;
    std::filesystem::create_directory(dir / "out");
    ChangeDir(dir.path());
    WriteFile(dir / "out/b.ctl", {1});
    QtFileDialog open(DialogKind::Open, "Control Files ( *.ctl )|*.ctl", nullptr, DialogDir::Keep);
    OnNextModal<QFileDialog>([&](QFileDialog* d) {
        d->selectFile(QString::fromStdString(dir / "out/b.ctl"));
        Confirm(d);
    });
    ASSERT_TRUE(open.Execute());
    EXPECT_EQ(open.FileName(), dir / "out/b.ctl");
    EXPECT_EQ(Canonical(CurrentDir()), Canonical(dir.path()));

    QtFileDialog folder(DialogKind::Folder, "", nullptr, DialogDir::Keep);
    folder.SetFileName(dir / "out");
    OnNextModal<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->fileMode(), QFileDialog::Directory);
        EXPECT_EQ(Canonical(d->directory().absolutePath().toStdString()), Canonical(dir / "out"));
        Confirm(d);
    });
    ASSERT_TRUE(folder.Execute());
    EXPECT_EQ(Canonical(folder.FileName()), Canonical(dir / "out"));
    EXPECT_EQ(Canonical(CurrentDir()), Canonical(dir.path()));
}

// The ROM dialog as the user sees it: the old filter selected, the images of every byte order
// the next choice.
TEST(QtFileDialogTest, TheRomDialogOffersTheImagesOfEveryByteOrderSecond) {
    TMainF form;
    OnNextModal<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->nameFilters(), (QStringList{"V64 Files ( *.v64 ) (*.v64)",
                                                 "ROM images (*.z64 *.v64 *.n64 *.rom *.bin)",
                                                 "All Files ( *.* ) (*.*)"}));
        EXPECT_EQ(d->selectedNameFilter(), "V64 Files ( *.v64 ) (*.v64)");
        d->reject();
    });
    EXPECT_FALSE(form.OpenRomDlg->Execute());
}

TEST(ErrorBoxTest, IsAModalStopBoxWithOneOkButton) {
    bool shown = false;
    OnNextModal<QMessageBox>([&](QMessageBox* box) {
        shown = true;
        EXPECT_EQ(box->windowTitle(), "bankhaul");
        EXPECT_EQ(box->text(), "Datei nicht gefunden.");
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        box->button(QMessageBox::Ok)->click();
    });
    ShowErrorBox(nullptr, "bankhaul", "Datei nicht gefunden.");
    EXPECT_TRUE(shown);
}

// The file the error concerns is the box's detailed text; the message and the title stay.
TEST(ErrorBoxTest, NamesTheFileInItsDetails) {
    bool shown = false;
    OnNextModal<QMessageBox>([&](QMessageBox* box) {
        shown = true;
        EXPECT_EQ(box->windowTitle(), "bankhaul");
        EXPECT_EQ(box->text(), "Datei nicht gefunden.");
        EXPECT_EQ(box->detailedText(), "/roms/missing.z64");
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        box->button(QMessageBox::Ok)->click();
    });
    ShowErrorBox(nullptr, "bankhaul", "Datei nicht gefunden.", "/roms/missing.z64");
    EXPECT_TRUE(shown);

    // Without a file, no details to show.
    OnNextModal<QMessageBox>([&](QMessageBox* box) {
        EXPECT_EQ(box->detailedText(), "");
        box->button(QMessageBox::Ok)->click();
    });
    ShowErrorBox(nullptr, "bankhaul", "Speicher reicht nicht aus.");
}

}  // namespace
}  // namespace bh::test
