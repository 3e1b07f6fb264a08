#include "main/main_form.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>

#include "bank/listing.h"
#include "bank/records.h"
#include "common/error.h"
#include "export/sf2.h"
#include "main/browser/sound_browser.h"
#include "main/error_box.h"
#include "rom/exact.h"
#include "rom/rip.h"
#include "rom/search.h"

namespace bh {

CoreCommands::CoreCommands()
    : SearchImage(bh::SearchImage),
      SearchImageExact(bh::SearchImageExact),
      CopyRomStretch(bh::CopyRomStretch),
      ListControlFile(bh::ListControlFile),
      ExtractSamples(bh::ExtractSamples),
      ExportSoundFont(bh::ExportSoundFont) {}

namespace {

constexpr int kLeft = 200;
constexpr int kTop = 108;
constexpr int kOuterWidth = 403;
constexpr int kOuterHeight = 300;
// The client area of a 403 x 300 window in the classic frame, used until the platform reports
// the frame it really draws.
constexpr int kClientWidth = 395;
constexpr int kClientHeight = 273;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string S(const QString& text) {
    return text.toStdString();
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

template <typename W>
W* Place(W* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// A label without a size of its own takes the size of its text.
// Labels size themselves to their text: the sizes the layout was drawn with are those of the
// text in the original fonts, and a wider stand-in font must not clip it.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, int left, int top) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

QLineEdit* MakePathEdit(QWidget* parent, const char* name, int left, int top) {
    auto* edit = Place(new QLineEdit(parent), name, left, top, 289, 21);
    // Paths are only ever set by the file-choosing commands: shown greyed, never typed into.
    edit->setEnabled(false);
    return edit;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text, int left, int top,
                        int width, bool enabled) {
    auto* button =
        Place(new QPushButton(QString::fromUtf8(text), parent), name, left, top, width, 25);
    button->setEnabled(enabled);
    return button;
}

QListWidget* MakeListBox(QWidget* parent, const char* name, int left, int top, int width,
                         int height, int lineHeight, QAbstractItemView::SelectionMode mode) {
    auto* list = Place(new QListWidget(parent), name, left, top, width, height);
    list->setSelectionMode(mode);
    list->setUniformItemSizes(true);
    list->setItemDelegate(new LineHeightDelegate(lineHeight, list));
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return list;
}

LineSink AddTo(QListWidget* list) {
    return [list](const std::string& line) { list->addItem(Q(line)); };
}

QListWidgetItem* Line(QListWidget* list, int index) {
    QListWidgetItem* item = list->item(index);
    if (item == nullptr) throw Error("Listenindex außerhalb des zulässigen Bereichs");
    return item;
}

// One line in a control of fixed width: the middle gives way to "...", the whole text is the
// tooltip.
void SetElidedText(QLabel* label, const QString& text, const QString& toolTip) {
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, label->width()));
    label->setToolTip(toolTip);
}

void ChainTabOrder(std::initializer_list<QWidget*> widgets) {
    QWidget* previous = nullptr;
    for (QWidget* widget : widgets) {
        if (previous != nullptr) QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

}  // namespace

TMainF::TMainF() {
    setObjectName(QStringLiteral("MainF"));
    setWindowTitle(QStringLiteral("Bankhaul 0.9"));
    setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11, QFont::SansSerif));
    move(kLeft, kTop);
    resize(kClientWidth, kClientHeight);

    PageControl1 = Place(new QTabWidget(this), "PageControl1", 0, 0, 393, 273);
    TabSheet1 = new QWidget;
    TabSheet2 = new QWidget;
    TabSheet3 = new QWidget;
    TabSheet4 = new QWidget;
    TabSheet5 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    TabSheet4->setObjectName(QStringLiteral("TabSheet4"));
    TabSheet5->setObjectName(QStringLiteral("TabSheet5"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Info"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Lib Ripper"));
    PageControl1->addTab(TabSheet3, QStringLiteral("Bank Info"));
    PageControl1->addTab(TabSheet4, QStringLiteral("Sample Extractor"));
    PageControl1->addTab(TabSheet5, QStringLiteral("Sounds"));

    BuildInfoTab();
    BuildRipperTab();
    BuildBankInfoTab();
    BuildExtractorTab();
    Sounds = new SoundBrowser(TabSheet5);
    auto* soundsLayout = new QVBoxLayout(TabSheet5);
    soundsLayout->setContentsMargins(4, 4, 4, 4);
    soundsLayout->addWidget(Sounds);
    PageControl1->setCurrentWidget(TabSheet1);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { FitTabs(); });

    const std::string ctlFilter = "Control Files ( *.ctl )|*.ctl";
    OpenRomDlg = std::make_unique<QtFileDialog>(
        DialogKind::Open, "V64 Files ( *.v64 )|*.v64|All Files ( *.* )|*.*", this);
    OpenCtlDlg = std::make_unique<QtFileDialog>(DialogKind::Open, ctlFilter, this);
    SaveCtlDlg = std::make_unique<QtFileDialog>(DialogKind::Save, ctlFilter, this);
    SaveTblDlg =
        std::make_unique<QtFileDialog>(DialogKind::Save, "Table Files ( *.tbl )|*.tbl", this);
    OpenTblDlg =
        std::make_unique<QtFileDialog>(DialogKind::Open, "Tablel Files ( *.tbl )|*.tbl", this);
    SaveSf2Dlg =
        std::make_unique<QtFileDialog>(DialogKind::Save, "SoundFont Files ( *.sf2 )|*.sf2", this);

    Bind(OpenRomBtn, &TMainF::OpenRomBtnClick);
    Bind(SearchBtn, &TMainF::SearchBtnClick);
    Bind(RipBtn, &TMainF::RipBtnClick);
    Bind(OpenCtlBtn, &TMainF::OpenCtlBtnClick);
    Bind(ViewInstBtn, &TMainF::ViewInstBtnClick);
    Bind(OpenCtlBtn2, &TMainF::OpenCtlBtn2Click);
    Bind(OpenTblBtn, &TMainF::OpenTblBtnClick);
    Bind(CreateSmpBtn, &TMainF::CreateSmpBtnClick);
    Bind(ExportInstBtn, &TMainF::ExportInstBtnClick);
}

TMainF::~TMainF() = default;

void TMainF::BuildInfoTab() {
    QWidget* tab = TabSheet1;
    const QString face = QStringLiteral("MS Sans Serif");
    Label9 = MakeLabel(tab, "Label9", "Velbrook", 128, 24);
    Label10 = MakeLabel(tab, "Label10", "presents", 160, 72);
    Label11 = MakeLabel(tab, "Label11", "The Bankhaul", 24, 104);
    Label9->setFont(PixelFont(face, 32, QFont::SansSerif));
    Label10->setFont(PixelFont(face, 16, QFont::SansSerif));
    Label11->setFont(PixelFont(face, 32, QFont::SansSerif));
    for (QLabel* label : {Label9, Label10, Label11}) {
        SetTextColour(label, QPalette::WindowText, Qt::black);
    }
    for (QLabel* label : {Label9, Label10, Label11}) label->adjustSize();
    Label12 =
        MakeLabel(tab, "Label12",
                  "( sorry no time ... read the docs for more information ... l8er )", 64, 224);
}

void TMainF::BuildRipperTab() {
    QWidget* tab = TabSheet2;
    Label3 = MakeLabel(tab, "Label3", "Rom Image :", 8, 8);
    Label4 = MakeLabel(tab, "Label4", "Sound Banks :", 8, 56);
    RomFile = MakePathEdit(tab, "RomFile", 8, 24);
    SoundPos =
        MakeListBox(tab, "SoundPos", 8, 72, 289, 161, 13, QAbstractItemView::ExtendedSelection);
    OpenRomBtn = MakeButton(tab, "OpenRomBtn", "Open", 312, 24, 59, true);
    RipBtn = MakeButton(tab, "RipBtn", "Rip", 312, 152, 57, false);
    SearchBtn = MakeButton(tab, "SearchBtn", "Search", 312, 120, 57, false);
    // In the free row beside "Sound Banks :", over the list whose lines it is about.
    RipInfo = new QLabel(tab);
    RipInfo->setObjectName(QStringLiteral("RipInfo"));
    RipInfo->setGeometry(88, 56, 209, RipInfo->fontMetrics().height());
    ExactRip = Place(new QCheckBox(QStringLiteral("Exact"), tab), "ExactRip", 312, 184, 57, 17);
    ChainTabOrder({RomFile, SoundPos, OpenRomBtn, RipBtn, SearchBtn, ExactRip});
}

void TMainF::BuildBankInfoTab() {
    QWidget* tab = TabSheet3;
    Label5 = MakeLabel(tab, "Label5", "Control File :", 8, 8);
    Label6 = MakeLabel(tab, "Label6", "Bank Information :", 8, 56);
    CtlFile = MakePathEdit(tab, "CtlFile", 8, 24);
    OpenCtlBtn = MakeButton(tab, "OpenCtlBtn", "Open", 312, 24, 59, true);
    BankInfo =
        MakeListBox(tab, "BankInfo", 8, 72, 289, 161, 14, QAbstractItemView::SingleSelection);
    // Fixed pitch, so that the listing's padded labels line up.
    BankInfo->setFont(PixelFont(QStringLiteral("Courier New"), 11, QFont::TypeWriter));
    SetTextColour(BankInfo, QPalette::Text, Qt::black);
    ExportInstBtn = MakeButton(tab, "ExportInstBtn", "Export", 312, 152, 57, false);
    ViewInstBtn = MakeButton(tab, "ViewInstBtn", "View", 312, 120, 57, false);
    // In the free row beside "Bank Information :", up to the list's right edge.
    ExportInfo = new QLabel(tab);
    ExportInfo->setObjectName(QStringLiteral("ExportInfo"));
    ExportInfo->setGeometry(100, 56, 197, ExportInfo->fontMetrics().height());
    ChainTabOrder({CtlFile, OpenCtlBtn, BankInfo, ExportInstBtn, ViewInstBtn});
}

void TMainF::BuildExtractorTab() {
    QWidget* tab = TabSheet4;
    Label7 = MakeLabel(tab, "Label7", "Control File :", 8, 8);
    Label1 = MakeLabel(tab, "Label1", "Table File :", 8, 48);
    Label2 = MakeLabel(tab, "Label2", "Status :", 8, 96);
    CtlFile2 = MakePathEdit(tab, "CtlFile2", 8, 24);
    OpenCtlBtn2 = MakeButton(tab, "OpenCtlBtn2", "Open", 312, 24, 59, true);
    TblFile = MakePathEdit(tab, "TblFile", 8, 64);
    OpenTblBtn = MakeButton(tab, "OpenTblBtn", "Open", 312, 64, 57, false);
    Status = MakeListBox(tab, "Status", 8, 112, 225, 121, 13, QAbstractItemView::SingleSelection);
    MakeDir = Place(new QCheckBox(QStringLiteral("Make Dirs"), tab), "MakeDir", 248, 112, 97, 17);
    CreaWav = Place(new QRadioButton(QStringLiteral("Create Wave Files"), tab), "CreaWav", 248, 136,
                    113, 17);
    CreaAif = Place(new QRadioButton(QStringLiteral("Create Aiff Files"), tab), "CreaAif", 248, 152,
                    113, 17);
    CreaRaw = Place(new QRadioButton(QStringLiteral("Create Raw Files"), tab), "CreaRaw", 248, 168,
                    113, 17);
    auto* formats = new QButtonGroup(tab);
    formats->setObjectName(QStringLiteral("SampleFormats"));
    formats->addButton(CreaWav);
    formats->addButton(CreaAif);
    formats->addButton(CreaRaw);
    CreaWav->setChecked(true);
    CreateSmpBtn = MakeButton(tab, "CreateSmpBtn", "Create", 272, 200, 75, false);
    // The free row between the table file's button and "Make Dirs".
    Decode = Place(new QCheckBox(QStringLiteral("Decode"), tab), "Decode", 248, 92, 62, 17);
    Decode->setToolTip(QStringLiteral(
        "Decode the samples into playable 16-bit PCM WAV files, as extract --decode does"));
    Drums = Place(new QCheckBox(QStringLiteral("Drums"), tab), "Drums", 316, 92, 62, 17);
    Drums->setToolTip(
        QStringLiteral("Also write the bank's percussion instrument, as Perc / Sound_P_J"));
    connect(Decode, &QCheckBox::toggled, this, &TMainF::DecodeToggled);
    ChainTabOrder({CtlFile2, OpenCtlBtn2, TblFile, OpenTblBtn, Status, MakeDir, CreaWav, CreaAif,
                   CreateSmpBtn, CreaRaw, Decode, Drums});
}

void TMainF::Bind(QPushButton* button, void (TMainF::*handler)()) {
    connect(button, &QPushButton::clicked, this, [this, handler] { RunCommand(handler); });
}

void TMainF::RunCommand(void (TMainF::*handler)()) {
    RunReported(this, [this, handler] { (this->*handler)(); });
}

void TMainF::DecodeToggled(bool checked) {
    // Decoding writes WAV files only: the other formats are greyed while it is on, and the
    // choice made before comes back when it is cleared.
    if (checked) {
        formatBeforeDecode_ = CreaAif->isChecked()   ? CreaAif
                              : CreaRaw->isChecked() ? CreaRaw
                                                     : CreaWav;
        CreaWav->setChecked(true);
    } else if (formatBeforeDecode_ != nullptr) {
        formatBeforeDecode_->setChecked(true);
        formatBeforeDecode_ = nullptr;
    }
    CreaAif->setEnabled(!checked);
    CreaRaw->setEnabled(!checked);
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
        PageControl1->setGeometry(0, 0, 393, 273);
    }
}

std::string TMainF::OpenFromCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) return {};
    // The dialogs move the current directory, so a path given relative to where the program
    // started must not stay relative.
    auto absolute = [](const std::string& path) {
        return S(QDir::toNativeSeparators(QFileInfo(Q(path)).absoluteFilePath()));
    };
    const bool control = QFileInfo(Q(args[0])).suffix().compare(u"ctl", Qt::CaseInsensitive) == 0;
    if (args.size() > 2 || (args.size() == 2 && !control)) {
        return "bankhaul opens a ROM image, or a control file and its table file";
    }
    if (!control) {
        const std::string image = absolute(args[0]);
        OpenRomDlg->SetFileName(image);
        RomFile->setText(Q(image));
        SearchBtn->setEnabled(true);
        RipBtn->setEnabled(false);
        SoundPos->clear();
        PageControl1->setCurrentWidget(TabSheet2);
        return {};
    }
    const std::string ctl = absolute(args[0]);
    OpenCtlDlg->SetFileName(ctl);
    CtlFile->setText(Q(ctl));
    ViewInstBtn->setEnabled(true);
    CtlFile2->setText(Q(ctl));
    OpenTblBtn->setEnabled(true);
    if (args.size() == 2) {
        const std::string tbl = absolute(args[1]);
        OpenTblDlg->SetFileName(tbl);
        TblFile->setText(Q(tbl));
        CreateSmpBtn->setEnabled(true);
        // The pair is ready to be heard too.
        Sounds->OpenQuietly(ctl, tbl);
        PageControl1->setCurrentWidget(TabSheet4);
    } else {
        PageControl1->setCurrentWidget(TabSheet3);
    }
    return {};
}

void TMainF::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (outerSizeSet_) return;
    outerSizeSet_ = true;
    // The outer size counts the frame, which only the shown window knows.
    QWindow* window = windowHandle();
    if (window == nullptr) return;
    const QMargins frame = window->frameMargins();
    if (frame.isNull()) return;
    resize(kOuterWidth - frame.left() - frame.right(), kOuterHeight - frame.top() - frame.bottom());
    move(kLeft, kTop);
}

void TMainF::OpenRomBtnClick() {
    if (!OpenRomDlg->Execute()) return;
    RomFile->setText(Q(OpenRomDlg->FileName()));
    SearchBtn->setEnabled(true);
    RipBtn->setEnabled(false);
    SoundPos->clear();
    SetElidedText(RipInfo, {}, {});
}

void TMainF::SearchBtnClick() {
    SoundPos->clear();
    SetElidedText(RipInfo, {}, {});
    int32_t found = 0;
    if (ExactRip->isChecked()) {
        // Exact lines run past the list's width: each shows whole as its item's tip.
        found = core.SearchImageExact(session, S(RomFile->text()), [this](const std::string& line) {
            auto* item = new QListWidgetItem(Q(line), SoundPos);
            item->setToolTip(Q(line));
        });
    } else {
        found = core.SearchImage(session, S(RomFile->text()), AddTo(SoundPos));
    }
    if (found == 0) {
        RipBtn->setEnabled(false);
    } else {
        // The current line only; the user selects the lines to rip.
        SoundPos->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        RipBtn->setEnabled(true);
    }
}

void TMainF::ShowRipped(const std::vector<std::string>& files) {
    if (files.empty()) {
        SetElidedText(RipInfo, QStringLiteral("No file written."), {});
        return;
    }
    QString names;
    QString paths;
    for (const std::string& file : files) {
        if (!names.isEmpty()) names += QStringLiteral(", ");
        names += QFileInfo(Q(file)).fileName();
        if (!paths.isEmpty()) paths += u'\n';
        paths += Q(file);
    }
    SetElidedText(RipInfo, QStringLiteral("Written: ") + names, paths);
}

void TMainF::ShowExported(const std::string& file, const std::vector<std::string>& presets,
                          const std::vector<std::string>& leftOut) {
    auto count = [](std::size_t n, const char* one, const char* many) {
        return QString::number(n) + u' ' + QString::fromLatin1(n == 1 ? one : many);
    };
    QString counts = count(presets.size(), "preset", "presets");
    // Not "sounds": a whole instrument or bank can be left out too; the tooltip says which.
    if (!leftOut.empty()) counts += QStringLiteral(", %1 left out").arg(leftOut.size());
    QString toolTip = Q(file);
    for (const std::vector<std::string>* lines : {&presets, &leftOut}) {
        for (const std::string& line : *lines) toolTip += u'\n' + Q(line);
    }
    // The counts are what the user looks for; the name, whole in the tooltip, gives way first.
    const QFontMetrics metrics = ExportInfo->fontMetrics();
    const QString frame = QStringLiteral("Written: , ") + counts;
    const QString name =
        metrics.elidedText(QFileInfo(Q(file)).fileName(), Qt::ElideMiddle,
                           std::max(0, ExportInfo->width() - metrics.horizontalAdvance(frame)));
    SetElidedText(ExportInfo, QStringLiteral("Written: ") + name + QStringLiteral(", ") + counts,
                  toolTip);
}

void TMainF::RipBtnClick() {
    const int count = SoundPos->count();
    const std::string image = S(RomFile->text());
    bool anySelected = false;
    for (int index = 0; index < count && !anySelected; ++index) {
        anySelected = Line(SoundPos, index)->isSelected();
    }
    if (!anySelected) {
        SetElidedText(RipInfo, QStringLiteral("Select the banks to rip first."), {});
        return;
    }
    // Shown after each file, so that an error half-way leaves the files it did write in view.
    std::vector<std::string> written;
    ShowRipped(written);
    for (int index = 0; index < count; ++index) {
        QListWidgetItem* line = Line(SoundPos, index);
        if (!line->isSelected()) continue;
        const FoundBank bank = ReadFoundBankLine(S(line->text()));
        SaveCtlDlg->SetFileName(RipFileName(index, image, "ctl"));
        SaveTblDlg->SetFileName(RipFileName(index, image, "tbl"));
        if (SaveCtlDlg->Execute()) {
            core.CopyRomStretch(image, SaveCtlDlg->FileName(), bank.Offset, bank.CtlLength,
                                session.ByteOrderMode);
            written.push_back(SaveCtlDlg->FileName());
            ShowRipped(written);
        }
        if (SaveTblDlg->Execute()) {
            // An exact line says where its table lies; the search's own lines do not.
            core.CopyRomStretch(image, SaveTblDlg->FileName(), TableOffset(bank), bank.TblLength,
                                session.ByteOrderMode);
            written.push_back(SaveTblDlg->FileName());
            ShowRipped(written);
        }
    }
}

void TMainF::OpenCtlBtnClick() {
    if (!OpenCtlDlg->Execute()) return;
    CtlFile->setText(Q(OpenCtlDlg->FileName()));
    ViewInstBtn->setEnabled(true);
    // Export works on the bank View lists, and there is none listed now.
    ExportInstBtn->setEnabled(false);
    BankInfo->clear();
    SetElidedText(ExportInfo, {}, {});
}

void TMainF::ViewInstBtnClick() {
    BankInfo->clear();
    SetElidedText(ExportInfo, {}, {});
    core.ListControlFile(session, S(CtlFile->text()), AddTo(BankInfo));
    ExportInstBtn->setEnabled(true);
}

void TMainF::OpenCtlBtn2Click() {
    if (!OpenCtlDlg->Execute()) return;
    CtlFile2->setText(Q(OpenCtlDlg->FileName()));
    OpenTblBtn->setEnabled(true);
    CreateSmpBtn->setEnabled(false);
    Status->clear();
}

void TMainF::OpenTblBtnClick() {
    if (!OpenTblDlg->Execute()) return;
    TblFile->setText(Q(OpenTblDlg->FileName()));
    CreateSmpBtn->setEnabled(true);
}

void TMainF::CreateSmpBtnClick() {
    ExtractOptions options;
    options.format = CreaAif->isChecked()   ? SampleFormat::Aifc
                     : CreaRaw->isChecked() ? SampleFormat::Raw
                                            : SampleFormat::Wav;
    options.makeDirs = MakeDir->isChecked();
    options.decode = Decode->isChecked();
    options.percussion = Drums->isChecked();
    const std::string tbl = S(TblFile->text());
    // Where the run puts its files, settled before it moves the current directory.
    const QString folder = QDir::toNativeSeparators(
        options.makeDirs ? QFileInfo(Q(StripExtension(tbl) + "_Bank")).absoluteFilePath()
                         : QDir::currentPath());

    // The lines of the run as bankhaul-cli prints them; those added stay when it fails.
    Status->clear();
    int64_t written = 0;
    auto add = [this](const std::string& line) {
        auto* item = new QListWidgetItem(Q(line), Status);
        item->setToolTip(item->text());
        Status->scrollToItem(item);
    };
    const ExtractSinks sinks{[&](const std::string& line) {
                                 ++written;
                                 add(line);
                             },
                             add};
    core.ExtractSamples(session, S(CtlFile2->text()), tbl, options, sinks);
    add(Dec(written) + (written == 1 ? " file" : " files") + " written to " + S(folder));
}

void TMainF::ExportInstBtnClick() {
    const std::string ctl = S(CtlFile->text());
    const std::string stem = StripExtension(ctl);
    // The dialog is the "Sample Extractor" tab's too: a cancel here leaves it offering what it
    // offered before.
    const std::string offered = OpenTblDlg->FileName();
    OpenTblDlg->SetFileName(stem + ".tbl");
    if (!OpenTblDlg->Execute()) {
        OpenTblDlg->SetFileName(offered);
        return;
    }
    SaveSf2Dlg->SetFileName(stem + ".sf2");
    if (!SaveSf2Dlg->Execute()) return;
    // A failed export shows nothing here: the error box says why, and the note of an earlier
    // export must not look like this one's.
    SetElidedText(ExportInfo, {}, {});
    // Sounds that cannot be decoded are left out of the file, as the CLI's sf2 does.
    const std::string file = SaveSf2Dlg->FileName();
    std::vector<std::string> presets;
    std::vector<std::string> leftOut;
    InstrumentSinks sinks;
    sinks.preset = [&presets](const std::string& line) { presets.push_back(line); };
    sinks.skipped = [&leftOut](const std::string& line) { leftOut.push_back(line); };
    core.ExportSoundFont(ctl, OpenTblDlg->FileName(), file, {}, sinks);
    ShowExported(file, presets, leftOut);
}

}  // namespace bh
