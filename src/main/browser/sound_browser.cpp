/*
 * Builds the widgets of the sounds tab and keeps them matched to the state held by the form.
 * Clicks and list choices go out through the main form, tree moves straight to the sounds form.
 * What changed comes back through Changed, which copies one control's state into its widget. While
 * the tree is rebuilt, showing_ keeps the signals this causes from being taken for the user's. The
 * row index stored on each tree item ties it to the form's rows, and a timer moves the piano
 * roll's playhead while Stop is enabled.
 */
#include "main/browser/sound_browser.h"

#include <vector>

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace bh {
namespace {

// The item data under this role is the row's index in the form's tree, which the handlers of the
// tree's signals read back.
constexpr int kRowRole = Qt::UserRole;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

SoundBrowser::SoundBrowser(MainForm& form, QWidget* parent)
    : QWidget(parent),
      OpenBankCtlDlg(form.sounds.OpenBankCtlDlg),
      OpenBankTblDlg(form.sounds.OpenBankTblDlg),
      ExportDirDlg(form.sounds.ExportDirDlg),
      form_(form),
      sounds_(form.sounds) {
    setObjectName(QStringLiteral("SoundBrowser"));
    auto named = [](auto* widget, Control control) {
        widget->setObjectName(QString::fromLatin1(PlaceOf(control).name));
        return widget;
    };
    auto button = [&](Control control) {
        auto* b = named(new QPushButton(QString::fromUtf8(PlaceOf(control).text), this), control);
        connect(b, &QPushButton::clicked, this, [this, control] { form_.Click(control); });
        return b;
    };
    SoundOpenBtn = button(Control::SoundOpenBtn);
    PlayBtn = button(Control::PlayBtn);
    StopBtn = button(Control::StopBtn);
    SoundExportBtn = button(Control::SoundExportBtn);
    SoundFiles = named(new QLabel(this), Control::SoundFiles);
    SoundTree = named(new QTreeWidget(this), Control::SoundTree);
    Waveform = named(new WaveformView(this), Control::Waveform);
    SoundNote = named(new QLabel(this), Control::SoundNote);
    PianoRoll = named(new PianoRollView(this), Control::PianoRoll);
    PianoRoll->setVisible(false);
    auto choice = [&](Control control) {
        auto* box = named(new QComboBox(this), control);
        // A long bank's name gives way rather than widen the window.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(6);
        // activated comes from the user's choice alone and not from setCurrentIndex, so ShowChoice
        // can set the line without it going back to the form as a new choice.
        connect(box, &QComboBox::activated, this,
                [this, control](int item) { form_.Choose(control, item); });
        return box;
    };
    ExportChoice = choice(Control::ExportChoice);
    ExportChoice->setMinimumContentsLength(10);
    SongBank = choice(Control::SongBank);
    LoopChoice = choice(Control::LoopChoice);
    FadeChoice = choice(Control::FadeChoice);

    // Until a bank is open there is no file to name.
    SoundFiles->setVisible(false);
    // Long paths and notes give way rather than widen the window.
    for (QLabel* label : {SoundFiles, SoundNote}) {
        label->setMinimumWidth(1);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // As plain text a path with angle brackets in it shows as written, where QLabel would
        // otherwise guess whether it is rich text.
        label->setTextFormat(Qt::PlainText);
    }

    SoundTree->setColumnCount(kSoundColumns);
    QStringList titles;
    for (const char* title : kSoundColumnTitles) titles << QString::fromLatin1(title);
    SoundTree->setHeaderLabels(titles);
    SoundTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    SoundTree->setUniformRowHeights(true);
    SoundTree->header()->setStretchLastSection(false);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {SoundOpenBtn, PlayBtn, StopBtn, SoundExportBtn}) buttons->addWidget(b);
    buttons->addStretch(1);
    // What a song plays through, how often its loop plays and how long it fades: shown while
    // songs are open.
    songRow_ = new QWidget(this);
    songRow_->setObjectName(QStringLiteral("SongRow"));
    auto* songs = new QHBoxLayout(songRow_);
    songs->setContentsMargins(0, 0, 0, 0);
    auto* through = new QLabel(tr("Plays through:"), songRow_);
    songs->addWidget(through);
    songs->addWidget(SongBank, 1);
    songs->addWidget(LoopChoice);
    songs->addWidget(FadeChoice);
    songRow_->setVisible(false);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("SoundSplit"));
    split->addWidget(SoundTree);
    split->addWidget(Waveform);
    split->addWidget(PianoRoll);
    // The wave is what the tab is for: it takes as much of a taller window as the tree.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 1);
    // Equal halves from the start, rather than what the tree's size hint would claim; the
    // wave and the roll take turns in the second.
    split->setSizes({1000, 1000, 1000});
    split->setChildrenCollapsible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addLayout(buttons);
    layout->addWidget(songRow_);
    // What Export writes beside the files it reads: the buttons' row has no room for it at
    // the window's first size.
    auto* files = new QHBoxLayout;
    files->addWidget(SoundFiles, 1);
    files->addWidget(ExportChoice);
    layout->addLayout(files);
    layout->addWidget(split, 1);
    layout->addWidget(SoundNote);

    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), this);
    space->setObjectName(QStringLiteral("PlayKey"));
    space->setContext(Qt::WidgetWithChildrenShortcut);
    // Space plays, and stops what plays.
    connect(space, &QShortcut::activated, this, [this] {
        // Stop is looked at first, so Space ends the playing even if Play is enabled too. The
        // enabled states are checked here because a shortcut does not pass through the button.
        if (sounds_.StopBtn.enabled) {
            form_.Click(Control::StopBtn);
        } else if (sounds_.PlayBtn.enabled) {
            form_.Click(Control::PlayBtn);
        }
    });
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Return), this);
    enter->setObjectName(QStringLiteral("ExportKey"));
    enter->setContext(Qt::WidgetWithChildrenShortcut);
    connect(enter, &QShortcut::activated, this, [this] {
        if (sounds_.SoundExportBtn.enabled) form_.Click(Control::SoundExportBtn);
    });
    playhead_ = new QTimer(this);
    // 40 ms makes 25 moves a second. The timer is not started here: Changed runs it while Stop is
    // enabled.
    playhead_->setInterval(40);
    connect(playhead_, &QTimer::timeout, this,
            [this] { PianoRoll->SetPlayhead(sounds_.PlayheadSeconds()); });
    connect(SoundTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // Clearing and refilling the tree moves its current item too; without this test a rebuild
        // would overwrite the form's current row. Outside a rebuild, no item at all is sent as -1.
        if (showing_) return;
        sounds_.SetCurrentRow(item != nullptr ? item->data(0, kRowRole).toInt() : -1);
    });
    connect(SoundTree, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (showing_) return;
        std::vector<int> rows;
        for (QTreeWidgetItem* item : SoundTree->selectedItems()) {
            rows.push_back(item->data(0, kRowRole).toInt());
        }
        sounds_.SetSelectedRows(std::move(rows));
    });

    // Brings the widgets to the form's present state. It comes last because Changed touches the
    // song row and the playhead timer, which have to exist by then.
    for (Control control :
         {Control::SoundOpenBtn, Control::PlayBtn, Control::StopBtn, Control::SoundExportBtn,
          Control::SoundNote, Control::Waveform, Control::SongBank, Control::LoopChoice,
          Control::FadeChoice, Control::ExportChoice}) {
        Changed(control);
    }
}

SoundBrowser::~SoundBrowser() = default;

// Qt sends this on every showing and not just the first, so Shown is called each time the tab
// comes into view.
void SoundBrowser::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    sounds_.Shown();
}

void SoundBrowser::Changed(Control control) {
    auto setButton = [](QPushButton* b, const ButtonState& state) {
        b->setText(Q(state.text));
        b->setEnabled(state.enabled);
        b->setToolTip(Q(state.toolTip));
    };
    switch (control) {
        case Control::SoundOpenBtn:
            setButton(SoundOpenBtn, sounds_.SoundOpenBtn);
            break;
        case Control::PlayBtn:
            setButton(PlayBtn, sounds_.PlayBtn);
            break;
        case Control::StopBtn:
            setButton(StopBtn, sounds_.StopBtn);
            // The Stop button's state doubles as the sign that something plays. When it goes off,
            // the timer halts and no further tick would take the playhead away, so -1 is set here.
            if (sounds_.StopBtn.enabled) {
                playhead_->start();
            } else {
                playhead_->stop();
                PianoRoll->SetPlayhead(-1);
            }
            break;
        case Control::PianoRoll:
            PianoRoll->Show(sounds_.Song());
            PianoRoll->SetPlayhead(sounds_.PlayheadSeconds());
            // Both views take their visibility from SongShown, as opposites, so they never stand
            // in the splitter together.
            PianoRoll->setVisible(sounds_.SongShown());
            Waveform->setVisible(!sounds_.SongShown());
            break;
        case Control::SongBank:
            ShowChoice(SongBank, sounds_.SongBank);
            ShowSongRow();
            break;
        case Control::LoopChoice:
            ShowChoice(LoopChoice, sounds_.LoopChoice);
            break;
        case Control::FadeChoice:
            ShowChoice(FadeChoice, sounds_.FadeChoice);
            break;
        case Control::ExportChoice:
            ShowChoice(ExportChoice, sounds_.ExportChoice);
            break;
        case Control::SoundExportBtn:
            setButton(SoundExportBtn, sounds_.SoundExportBtn);
            break;
        case Control::SoundFiles:
            SoundFiles->setText(Q(sounds_.SoundFiles.Text()));
            SoundFiles->setToolTip(Q(sounds_.SoundFiles.toolTip));
            SoundFiles->setVisible(!sounds_.SoundFiles.Text().empty());
            break;
        case Control::SoundNote:
            SoundNote->setText(Q(sounds_.SoundNote.Text()));
            SoundNote->setToolTip(Q(sounds_.SoundNote.toolTip));
            break;
        case Control::Waveform:
            Waveform->Show(sounds_.Wave());
            break;
        case Control::SoundTree:
            ShowTree();
            break;
        default:
            break;
    }
}

void SoundBrowser::ShowChoice(QComboBox* box, const ChoiceState& state) {
    QStringList items;
    for (const std::string& item : state.items) items << Q(item);
    // Reads back what the box holds, so that it is refilled only when the lines differ. With the
    // same lines it just takes the current line, the enabled state and the tip.
    QStringList now;
    for (int i = 0; i < box->count(); ++i) now << box->itemText(i);
    if (now != items) {
        box->clear();
        box->addItems(items);
    }
    // This follows any refill, because clear and addItems move the current line themselves.
    box->setCurrentIndex(state.current);
    box->setEnabled(state.enabled);
    box->setToolTip(Q(state.toolTip));
}

// Only while songs are chosen: the tree keeps the room otherwise.
void SoundBrowser::ShowSongRow() {
    const int row = sounds_.CurrentRow();
    // The row is tested before it is used as an index, since -1 means that none is current. A
    // sequence bank and a song of it both show the song row.
    const bool songs =
        row >= 0 && (sounds_.Tree()[static_cast<std::size_t>(row)].kind == RowKind::Song ||
                     sounds_.Tree()[static_cast<std::size_t>(row)].kind == RowKind::Songs);
    songRow_->setVisible(songs);
}

void SoundBrowser::ShowTree() {
    // Set for the whole rebuild: clear, setCurrentItem and setSelected raise signals whose
    // handlers would change the form's current and selected rows before they have been read below.
    showing_ = true;
    SoundTree->clear();
    const std::vector<SoundTreeRow>& rows = sounds_.Tree();
    std::vector<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SoundTreeRow& row = rows[i];
        // Parents come before their children, so items already holds the parent: row 2 under row 0
        // finds items[0]. One item is added for each row, which keeps both indices the same for
        // the lookups below.
        auto* item = row.parent < 0
                         ? new QTreeWidgetItem(SoundTree)
                         : new QTreeWidgetItem(items[static_cast<std::size_t>(row.parent)]);
        for (int c = 0; c < kSoundColumns; ++c) item->setText(c, Q(row.columns[c]));
        item->setData(0, kRowRole, static_cast<int>(i));
        items.push_back(item);
    }
    // Expanded before the columns are measured, so that the widths fit the indented child rows as
    // well.
    SoundTree->expandAll();
    for (int c = 0; c < SoundTree->columnCount(); ++c) SoundTree->resizeColumnToContents(c);
    const int current = sounds_.CurrentRow();
    // NoUpdate moves the current item without selecting it, since the form keeps the current row
    // and the selected rows apart; the selection is then restored row by row.
    SoundTree->setCurrentItem(current >= 0 ? items[static_cast<std::size_t>(current)] : nullptr, 0,
                              QItemSelectionModel::NoUpdate);
    for (int row : sounds_.SelectedRows()) items[static_cast<std::size_t>(row)]->setSelected(true);
    if (QTreeWidgetItem* item = SoundTree->currentItem()) SoundTree->scrollToItem(item);
    showing_ = false;
    // The tree's handlers were held back during the rebuild, so the song row is matched to the
    // current row here.
    ShowSongRow();
}

}  // namespace bh
