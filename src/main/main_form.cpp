#include "main/main_form.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QItemSelection>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include "main/browser/player.h"
#include "main/browser/sound_browser.h"

namespace bh {
namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

QFont PixelFont(const QString& family, int pixels, QFont::StyleHint hint) {
    QFont font(family);
    // The named faces are rarely installed outside Windows. Liberation Sans and Mono take the
    // same room as the faces the sizes were drawn for, so no text outgrows its control; where
    // they are missing too, the hint picks a like face.
    const QString sameMetrics = hint == QFont::TypeWriter ? QStringLiteral("Liberation Mono")
                                                          : QStringLiteral("Liberation Sans");
    font.setFamilies({family, sameMetrics});
    font.setPixelSize(pixels);
    font.setStyleHint(hint);
    if (hint == QFont::TypeWriter) font.setFixedPitch(true);
    return font;
}

void SetTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// Every line of a list box is the same height, whatever the font would give.
class LineHeightDelegate : public QStyledItemDelegate {
  public:
    LineHeightDelegate(int height, QObject* parent)
        : QStyledItemDelegate(parent), height_(height) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(height_);
        return size;
    }

  private:
    int height_;
};

// A list box whose lines carry no tooltips of their own: the form says a line's tip when one
// is about to be shown. A tip set on every line would cost each new line a search through all
// the lines before it.
class FormList : public QListWidget {
  public:
    FormList(const MainForm& form, Control id, QWidget* parent)
        : QListWidget(parent), form_(form), id_(id) {}

  protected:
    bool viewportEvent(QEvent* event) override {
        if (event->type() != QEvent::ToolTip) return QListWidget::viewportEvent(event);
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const std::string tip = index.isValid()
                                    ? form_.LineToolTip(id_, static_cast<std::size_t>(index.row()))
                                    : std::string();
        if (tip.empty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), Q(tip), viewport(), visualRect(index));
        }
        return true;
    }

  private:
    const MainForm& form_;
    Control id_;
};

void ChainTabOrder(const std::vector<QWidget*>& widgets) {
    QWidget* previous = nullptr;
    for (QWidget* widget : widgets) {
        if (previous != nullptr) QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

// One line in a control of fixed width: the note's middle part gives way to "..." first, then
// the whole text.
void ShowElided(QLabel* label, const NoteState& note) {
    const QFontMetrics metrics = label->fontMetrics();
    QString text = Q(note.Text());
    if (!note.head.empty() || !note.tail.empty()) {
        const QString frame = Q(note.head + note.tail);
        const QString give =
            metrics.elidedText(Q(note.give), Qt::ElideMiddle,
                               std::max(0, label->width() - metrics.horizontalAdvance(frame)));
        text = Q(note.head) + give + Q(note.tail);
    }
    label->setText(metrics.elidedText(text, Qt::ElideMiddle, label->width()));
    label->setToolTip(Q(note.toolTip));
}

}  // namespace

TMainF::TMainF()
    : ui_(this),
      form_(ui_),
      OpenRomDlg(form_.OpenRomDlg),
      OpenCtlDlg(form_.OpenCtlDlg),
      SaveCtlDlg(form_.SaveCtlDlg),
      SaveTblDlg(form_.SaveTblDlg),
      OpenTblDlg(form_.OpenTblDlg),
      SaveSf2Dlg(form_.SaveSf2Dlg),
      RipDirDlg(form_.RipDirDlg),
      OutDirDlg(form_.OutDirDlg),
      session(form_.session),
      core(form_.core) {
    setObjectName(QStringLiteral("MainF"));
    setWindowTitle(QString::fromLatin1(kWindowTitle));
    setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11, QFont::SansSerif));
    move(kWindowLeft, kWindowTop);
    // The default client until the platform reports the frame it really draws; never smaller.
    setMinimumSize(kClientWidth, kClientHeight);
    resize(kClientWidth, kClientHeight);
    form_.SetProgramPath(QCoreApplication::applicationFilePath().toStdString());
    form_.sounds.makePlayer = MakeSystemPlayer;

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(0, 0, kTabsWidth, kTabsHeight);
    widgets_[0] = PageControl1;
    QWidget** sheets[] = {&TabSheet1, &TabSheet2, &TabSheet3, &TabSheet4, &TabSheet5};
    for (int i = 0; i < 5; ++i) {
        const ControlPlace& place =
            PlaceOf(static_cast<Control>(static_cast<int>(Control::TabSheet1) + i));
        QWidget* sheet = new QWidget;
        sheet->setObjectName(QString::fromLatin1(place.name));
        PageControl1->addTab(sheet, QString::fromUtf8(place.text));
        *sheets[i] = sheet;
        widgets_[static_cast<std::size_t>(place.id)] = sheet;
    }
    for (const ControlPlace& place : ControlPlaces()) {
        if (place.tab >= 0 && place.tab < 4) Build(*sheets[place.tab], place);
    }
    for (QLabel* label : {Label9, Label10, Label11}) {
        SetTextColour(label, QPalette::WindowText, Qt::black);
    }
    SetTextColour(BankInfo, QPalette::Text, Qt::black);
    for (int tab = 1; tab < 4; ++tab) {
        std::vector<QWidget*> chain;
        for (Control control : TabOrder(tab)) chain.push_back(Widget(control));
        ChainTabOrder(chain);
    }

    Sounds = new SoundBrowser(form_, TabSheet5);
    auto* soundsLayout = new QVBoxLayout(TabSheet5);
    soundsLayout->setContentsMargins(4, 4, 4, 4);
    soundsLayout->addWidget(Sounds);
    PageControl1->setCurrentIndex(form_.currentTab);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (!showing_) form_.SetTab(index);
        FitTabs();
    });

    // Exact lines run past the list's width: their start (where the bank is) and their end
    // (where its table is, and whether it was assumed or set) are what a user reads.
    SoundPos->setTextElideMode(Qt::ElideMiddle);
    SoundPos->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SoundPos, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ShowLineMenu(pos); });

    setAcceptDrops(true);
    // The size of the last run, the default when none was kept.
    stored_ = form_.StoredWindowSize();
    resize(stored_.width, stored_.height);
    if (stored_.maximised) setWindowState(windowState() | Qt::WindowMaximized);
    form_.SetView(this);
    for (const ControlPlace& place : ControlPlaces()) {
        if (place.tab >= 1 && place.tab < 4) Changed(place.id);
    }
}

TMainF::~TMainF() {
    form_.SetView(nullptr);
}

void TMainF::Build(QWidget* tab, const ControlPlace& place) {
    const QString name = QString::fromLatin1(place.name);
    const QString text = QString::fromUtf8(place.text);
    const Control id = place.id;
    QWidget* widget = nullptr;
    switch (place.kind) {
        case ControlKind::Label: {
            // Labels size themselves to their text: the sizes the layout was drawn with are
            // those of the text in the original fonts, and a wider stand-in font must not clip
            // it.
            auto* label = new QLabel(text, tab);
            if (place.fontPixels != 0) {
                label->setFont(
                    PixelFont(QStringLiteral("MS Sans Serif"), place.fontPixels, QFont::SansSerif));
            }
            label->move(place.left, place.top);
            label->adjustSize();
            widget = label;
            break;
        }
        case ControlKind::Note: {
            auto* label = new QLabel(tab);
            label->setGeometry(place.left, place.top, place.width, label->fontMetrics().height());
            widget = label;
            break;
        }
        case ControlKind::Edit:
            widget = new QLineEdit(tab);
            widget->setGeometry(place.left, place.top, place.width, place.height);
            break;
        case ControlKind::Button: {
            auto* button = new QPushButton(text, tab);
            button->setGeometry(place.left, place.top, place.width, place.height);
            connect(button, &QPushButton::clicked, this, [this, id] { form_.Click(id); });
            widget = button;
            break;
        }
        case ControlKind::CheckBox: {
            auto* box = new QCheckBox(text, tab);
            box->setGeometry(place.left, place.top, place.width, place.height);
            connect(box, &QCheckBox::toggled, this, [this, id](bool checked) {
                if (!showing_) form_.SetChecked(id, checked);
            });
            widget = box;
            break;
        }
        case ControlKind::RadioButton: {
            auto* radio = new QRadioButton(text, tab);
            radio->setGeometry(place.left, place.top, place.width, place.height);
            auto* group = tab->findChild<QButtonGroup*>(QStringLiteral("SampleFormats"));
            if (group == nullptr) {
                group = new QButtonGroup(tab);
                group->setObjectName(QStringLiteral("SampleFormats"));
            }
            group->addButton(radio);
            // The one turned on names the format; the one turned off follows.
            connect(radio, &QRadioButton::toggled, this, [this, id](bool checked) {
                if (!showing_ && checked) form_.SetChecked(id, true);
            });
            widget = radio;
            break;
        }
        case ControlKind::ListBox: {
            auto* list = new FormList(form_, id, tab);
            list->setGeometry(place.left, place.top, place.width, place.height);
            list->setSelectionMode(place.selection == Selection::Extended
                                       ? QAbstractItemView::ExtendedSelection
                                       : QAbstractItemView::SingleSelection);
            list->setUniformItemSizes(true);
            list->setItemDelegate(new LineHeightDelegate(place.lineHeight, list));
            list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            if (place.fixedPitch) {
                // Fixed pitch, so that the listing's padded labels line up.
                list->setFont(PixelFont(QStringLiteral("Courier New"), 11, QFont::TypeWriter));
            }
            connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                    [this, id, list] {
                        if (showing_) return;
                        std::vector<uint8_t> selected(static_cast<std::size_t>(list->count()), 0);
                        for (const QModelIndex& index : list->selectionModel()->selectedIndexes()) {
                            selected[static_cast<std::size_t>(index.row())] = 1;
                        }
                        form_.SetSelection(id, std::move(selected));
                    });
            connect(list, &QListWidget::currentRowChanged, this, [this, id](int row) {
                if (!showing_) form_.SetCurrentLine(id, row);
            });
            widget = list;
            break;
        }
        default:
            return;
    }
    widget->setObjectName(name);
    widgets_[static_cast<std::size_t>(id)] = widget;
    switch (id) {
        case Control::Label9:
            Label9 = static_cast<QLabel*>(widget);
            break;
        case Control::Label10:
            Label10 = static_cast<QLabel*>(widget);
            break;
        case Control::Label11:
            Label11 = static_cast<QLabel*>(widget);
            break;
        case Control::Label12:
            Label12 = static_cast<QLabel*>(widget);
            break;
        case Control::Label3:
            Label3 = static_cast<QLabel*>(widget);
            break;
        case Control::Label4:
            Label4 = static_cast<QLabel*>(widget);
            break;
        case Control::RomFile:
            RomFile = static_cast<QLineEdit*>(widget);
            break;
        case Control::SoundPos:
            SoundPos = static_cast<QListWidget*>(widget);
            break;
        case Control::OpenRomBtn:
            OpenRomBtn = static_cast<QPushButton*>(widget);
            break;
        case Control::RipBtn:
            RipBtn = static_cast<QPushButton*>(widget);
            break;
        case Control::SearchBtn:
            SearchBtn = static_cast<QPushButton*>(widget);
            break;
        case Control::RipInfo:
            RipInfo = static_cast<QLabel*>(widget);
            break;
        case Control::ExactRip:
            ExactRip = static_cast<QCheckBox*>(widget);
            break;
        case Control::RipFolderBtn:
            RipFolderBtn = static_cast<QPushButton*>(widget);
            break;
        case Control::Label5:
            Label5 = static_cast<QLabel*>(widget);
            break;
        case Control::Label6:
            Label6 = static_cast<QLabel*>(widget);
            break;
        case Control::CtlFile:
            CtlFile = static_cast<QLineEdit*>(widget);
            break;
        case Control::OpenCtlBtn:
            OpenCtlBtn = static_cast<QPushButton*>(widget);
            break;
        case Control::BankInfo:
            BankInfo = static_cast<QListWidget*>(widget);
            break;
        case Control::ExportInstBtn:
            ExportInstBtn = static_cast<QPushButton*>(widget);
            break;
        case Control::ViewInstBtn:
            ViewInstBtn = static_cast<QPushButton*>(widget);
            break;
        case Control::ExportInfo:
            ExportInfo = static_cast<QLabel*>(widget);
            break;
        case Control::Label7:
            Label7 = static_cast<QLabel*>(widget);
            break;
        case Control::Label1:
            Label1 = static_cast<QLabel*>(widget);
            break;
        case Control::Label2:
            Label2 = static_cast<QLabel*>(widget);
            break;
        case Control::CtlFile2:
            CtlFile2 = static_cast<QLineEdit*>(widget);
            break;
        case Control::OpenCtlBtn2:
            OpenCtlBtn2 = static_cast<QPushButton*>(widget);
            break;
        case Control::TblFile:
            TblFile = static_cast<QLineEdit*>(widget);
            break;
        case Control::OpenTblBtn:
            OpenTblBtn = static_cast<QPushButton*>(widget);
            break;
        case Control::Status:
            Status = static_cast<QListWidget*>(widget);
            break;
        case Control::MakeDir:
            MakeDir = static_cast<QCheckBox*>(widget);
            break;
        case Control::CreaWav:
            CreaWav = static_cast<QRadioButton*>(widget);
            break;
        case Control::CreaAif:
            CreaAif = static_cast<QRadioButton*>(widget);
            break;
        case Control::CreateSmpBtn:
            CreateSmpBtn = static_cast<QPushButton*>(widget);
            break;
        case Control::CreaRaw:
            CreaRaw = static_cast<QRadioButton*>(widget);
            break;
        case Control::Decode:
            Decode = static_cast<QCheckBox*>(widget);
            break;
        case Control::Drums:
            Drums = static_cast<QCheckBox*>(widget);
            break;
        case Control::OutFolder:
            OutFolder = static_cast<QLineEdit*>(widget);
            break;
        case Control::OutFolderBtn:
            OutFolderBtn = static_cast<QPushButton*>(widget);
            break;
        default:
            break;
    }
}

void TMainF::Changed(Control control) {
    const ControlPlace& place = PlaceOf(control);
    if (place.tab == 4) {
        Sounds->Changed(control);
        return;
    }
    QWidget* widget = Widget(control);
    if (widget == nullptr) return;
    showing_ = true;
    switch (place.kind) {
        case ControlKind::Tabs:
            PageControl1->setCurrentIndex(form_.currentTab);
            FitTabs();
            break;
        case ControlKind::Edit: {
            const EditState& state = *form_.Edit(control);
            auto* edit = static_cast<QLineEdit*>(widget);
            edit->setText(Q(state.text));
            edit->setEnabled(state.enabled);
            edit->setToolTip(Q(state.toolTip));
            break;
        }
        case ControlKind::Button: {
            const ButtonState& state = *form_.Button(control);
            auto* button = static_cast<QPushButton*>(widget);
            button->setText(Q(state.text));
            button->setEnabled(state.enabled);
            button->setToolTip(Q(state.toolTip));
            if (control == Control::SearchBtn && closeWhenIdle_ && !form_.Searching()) {
                QTimer::singleShot(0, this, &QWidget::close);
            }
            break;
        }
        case ControlKind::CheckBox:
        case ControlKind::RadioButton: {
            const CheckState& state = *form_.Check(control);
            auto* button = static_cast<QAbstractButton*>(widget);
            button->setChecked(state.checked);
            button->setEnabled(state.enabled);
            button->setToolTip(Q(state.toolTip));
            break;
        }
        case ControlKind::Note:
            ShowElided(static_cast<QLabel*>(widget), *form_.Note(control));
            break;
        case ControlKind::ListBox:
            ShowList(control);
            break;
        default:
            break;
    }
    showing_ = false;
}

void TMainF::ShowList(Control control) {
    const ListState& state = *form_.List(control);
    auto* list = static_cast<QListWidget*>(Widget(control));
    bool same = list->count() == static_cast<int>(state.lines.size());
    for (int i = 0; same && i < list->count(); ++i) {
        same = list->item(i)->text() == Q(state.lines[static_cast<std::size_t>(i)]);
    }
    if (!same) {
        list->clear();
        for (const std::string& line : state.lines) list->addItem(Q(line));
    }
    QItemSelection selection;
    for (std::size_t i = 0; i < state.lines.size();) {
        if (!state.IsSelected(i)) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end + 1 < state.lines.size() && state.IsSelected(end + 1)) ++end;
        selection.select(list->model()->index(static_cast<int>(i), 0),
                         list->model()->index(static_cast<int>(end), 0));
        i = end + 1;
    }
    list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // Being current selects nothing.
    list->selectionModel()->setCurrentIndex(
        state.current >= 0 ? list->model()->index(state.current, 0) : QModelIndex(),
        QItemSelectionModel::NoUpdate);
}

void TMainF::LinesAdded(Control control, std::size_t first) {
    const ListState& state = *form_.List(control);
    auto* list = static_cast<QListWidget*>(Widget(control));
    showing_ = true;
    if (list->count() != static_cast<int>(first)) {
        ShowList(control);
    } else {
        for (std::size_t i = first; i < state.lines.size(); ++i) list->addItem(Q(state.lines[i]));
    }
    // The run's last lines are the news.
    if (control == Control::Status) list->scrollToBottom();
    showing_ = false;
}

void TMainF::LineChanged(Control control, std::size_t line) {
    const ListState& state = *form_.List(control);
    auto* list = static_cast<QListWidget*>(Widget(control));
    if (line >= state.lines.size() || static_cast<int>(line) >= list->count()) {
        Changed(control);
        return;
    }
    list->item(static_cast<int>(line))->setText(Q(state.lines[line]));
}

QMenu* TMainF::ShowLineMenu(const QPoint& pos) {
    const int row = SoundPos->indexAt(pos).row();
    if (row < 0 || !form_.CanSetTableAt(static_cast<std::size_t>(row))) return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("SoundPosMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* tableAt = menu->addAction(QStringLiteral("Table at…"));
    tableAt->setObjectName(QStringLiteral("TableAtAction"));
    connect(tableAt, &QAction::triggered, this,
            [this, row] { form_.TableAt(static_cast<std::size_t>(row)); });
    menu->popup(SoundPos->viewport()->mapToGlobal(pos));
    return menu;
}

void TMainF::closeEvent(QCloseEvent* event) {
    if (!form_.Searching()) {
        // The size it has when not maximised; a window that opened maximised may never have
        // had another.
        QSize normal = isMaximized() ? normalGeometry().size() : size();
        if (normal.isEmpty()) normal = QSize(stored_.width, stored_.height);
        form_.StoreWindowSize({normal.width(), normal.height(), isMaximized()});
        QWidget::closeEvent(event);
        return;
    }
    closeWhenIdle_ = true;
    form_.Click(Control::SearchBtn);
    event->ignore();
}

void TMainF::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitTabs();
}

void TMainF::FitTabs() {
    // The first resize comes before the tab control is made.
    if (PageControl1 == nullptr) return;
    if (PageControl1->currentWidget() == TabSheet5) {
        PageControl1->setGeometry(rect());
    } else {
        const PlaceRect tabs = PlaceAt(PlaceOf(Control::PageControl1), width(), height(),
                                       defaultClient_.width(), defaultClient_.height());
        PageControl1->setGeometry(tabs.left, tabs.top, tabs.width, tabs.height);
    }
    for (const ControlPlace& place : ControlPlaces()) {
        if (place.tab < 0 || place.tab >= 4) continue;
        QWidget* widget = Widget(place.id);
        if (widget == nullptr) continue;
        const PlaceRect at =
            PlaceAt(place, width(), height(), defaultClient_.width(), defaultClient_.height());
        if (place.kind == ControlKind::Label) {
            widget->move(at.left, at.top);
        } else if (place.kind == ControlKind::Note) {
            const bool wider = at.width != widget->width();
            widget->setGeometry(at.left, at.top, at.width, widget->height());
            // A note that gets more room gives back what it had elided.
            if (wider) ShowElided(static_cast<QLabel*>(widget), *form_.Note(place.id));
        } else {
            widget->setGeometry(at.left, at.top, at.width, at.height);
        }
    }
}

std::vector<std::string> TMainF::DroppedFiles(const QMimeData* data) {
    std::vector<std::string> paths;
    if (data == nullptr || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        // A folder is no file to open, and a remote file would first have to be fetched.
        if (!url.isLocalFile() || QFileInfo(url.toLocalFile()).isDir()) return {};
        paths.push_back(url.toLocalFile().toStdString());
    }
    return paths;
}

void TMainF::dragEnterEvent(QDragEnterEvent* event) {
    const std::vector<std::string> paths = DroppedFiles(event->mimeData());
    if (!paths.empty() && form_.CanOpenDropped(paths)) event->acceptProposedAction();
}

void TMainF::dropEvent(QDropEvent* event) {
    const std::vector<std::string> paths = DroppedFiles(event->mimeData());
    if (paths.empty() || !form_.CanOpenDropped(paths)) return;
    event->acceptProposedAction();
    form_.OpenDropped(paths);
}

std::string TMainF::OpenFromCommandLine(const std::vector<std::string>& args) {
    return form_.OpenFromCommandLine(args);
}

void TMainF::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (outerSizeSet_) return;
    outerSizeSet_ = true;
    // The outer size counts the frame, which only the shown window knows; the client it
    // leaves is the one the places are drawn for, and the least the window may have.
    QWindow* window = windowHandle();
    if (window == nullptr) return;
    const QMargins frame = window->frameMargins();
    if (frame.isNull()) return;
    defaultClient_ = QSize(std::max(kClientWidth, kWindowWidth - frame.left() - frame.right()),
                           std::max(kClientHeight, kWindowHeight - frame.top() - frame.bottom()));
    setMinimumSize(defaultClient_);
    // A size kept from the last run is the client's own.
    if (stored_ == WindowSize{}) resize(defaultClient_);
    FitTabs();
    move(kWindowLeft, kWindowTop);
}

}  // namespace bh
