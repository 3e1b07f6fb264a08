#include "main/browser/sound_browser.h"

#include <algorithm>
#include <limits>

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/error.h"
#include "common/file.h"
#include "common/text.h"
#include "export/decode.h"
#include "export/pcm_wav.h"
#include "export/table_file.h"
#include "main/browser/sound_export.h"
#include "main/browser/sound_tree.h"
#include "main/error_box.h"

namespace bh {
namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

WaveformData Message(const QString& text) {
    WaveformData data;
    data.message = text;
    return data;
}

QString Plural(std::size_t n, const char* one, const char* many) {
    return QString::number(n) + u' ' + QString::fromLatin1(n == 1 ? one : many);
}

}  // namespace

SoundBrowser::SoundBrowser(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SoundBrowser"));
    auto named = [](auto* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    SoundOpenBtn = named(new QPushButton(QStringLiteral("Open..."), this), "SoundOpenBtn");
    PlayBtn = named(new QPushButton(QStringLiteral("Play"), this), "PlayBtn");
    StopBtn = named(new QPushButton(QStringLiteral("Stop"), this), "StopBtn");
    SoundExportBtn = named(new QPushButton(QStringLiteral("Export..."), this), "SoundExportBtn");
    SoundFiles = named(new QLabel(this), "SoundFiles");
    SoundTree = named(new QTreeWidget(this), "SoundTree");
    Waveform = named(new WaveformView(this), "Waveform");
    SoundNote = named(new QLabel(this), "SoundNote");

    PlayBtn->setEnabled(false);
    StopBtn->setEnabled(false);
    SoundExportBtn->setEnabled(false);
    SoundOpenBtn->setToolTip(QStringLiteral("Open a control file and its table file"));
    StopBtn->setToolTip(QStringLiteral("Stop playing"));
    SoundExportBtn->setToolTip(QStringLiteral(
        "Write the selected sounds, or all when none is selected, as playable WAV files"));
    // Long paths and notes give way rather than widen the window.
    // Until a bank is open there is no file to name.
    SoundFiles->setVisible(false);
    for (QLabel* label : {SoundFiles, SoundNote}) {
        label->setMinimumWidth(1);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setTextFormat(Qt::PlainText);
    }

    SoundTree->setColumnCount(7);
    SoundTree->setHeaderLabels({QStringLiteral("Sound"), QStringLiteral("Keys"),
                                QStringLiteral("Root"), QStringLiteral("Rate"),
                                QStringLiteral("Samples"), QStringLiteral("Length"),
                                QStringLiteral("Loop")});
    SoundTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    SoundTree->setUniformRowHeights(true);
    SoundTree->header()->setStretchLastSection(false);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {SoundOpenBtn, PlayBtn, StopBtn, SoundExportBtn}) {
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    auto* split = named(new QSplitter(Qt::Vertical, this), "SoundSplit");
    split->addWidget(SoundTree);
    split->addWidget(Waveform);
    // The wave is what the tab is for: it takes as much of a taller window as the tree.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    // Equal halves from the start, rather than what the tree's size hint would claim.
    split->setSizes({1000, 1000});
    split->setChildrenCollapsible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addLayout(buttons);
    layout->addWidget(SoundFiles);
    layout->addWidget(split, 1);
    layout->addWidget(SoundNote);

    const std::string ctlFilter = "Control Files ( *.ctl )|*.ctl|All Files ( *.* )|*.*";
    const std::string tblFilter = "Table Files ( *.tbl )|*.tbl|All Files ( *.* )|*.*";
    OpenBankCtlDlg =
        std::make_unique<QtFileDialog>(DialogKind::Open, ctlFilter, this, DialogDir::Keep);
    OpenBankTblDlg =
        std::make_unique<QtFileDialog>(DialogKind::Open, tblFilter, this, DialogDir::Keep);
    ExportDirDlg = std::make_unique<QtFileDialog>(DialogKind::Folder, "", this, DialogDir::Keep);

    auto bind = [this](QPushButton* button, void (SoundBrowser::*handler)()) {
        connect(button, &QPushButton::clicked, this,
                [this, handler] { RunReported(this, [this, handler] { (this->*handler)(); }); });
    };
    bind(SoundOpenBtn, &SoundBrowser::OpenClick);
    bind(PlayBtn, &SoundBrowser::PlayClick);
    bind(StopBtn, &SoundBrowser::StopClick);
    bind(SoundExportBtn, &SoundBrowser::ExportClick);
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), this);
    space->setObjectName(QStringLiteral("PlayKey"));
    space->setContext(Qt::WidgetWithChildrenShortcut);
    connect(space, &QShortcut::activated, this, [this] {
        if (PlayBtn->isEnabled()) RunReported(this, [this] { PlayClick(); });
    });
    connect(SoundTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { ShowCurrent(item); });

    Waveform->Show(Message(
        QStringLiteral("Open a control file and its table file to see and hear their sounds.")));
}

SoundBrowser::~SoundBrowser() = default;

SoundPlayer& SoundBrowser::Player() {
    if (!player_) SetPlayer(MakeSystemPlayer());
    return *player_;
}

void SoundBrowser::SetPlayer(std::unique_ptr<SoundPlayer> player) {
    player_ = std::move(player);
    player_->finished = [this] { StopBtn->setEnabled(false); };
    UpdatePlay();
}

void SoundBrowser::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    UpdatePlay();
}

void SoundBrowser::OpenClick() {
    if (!OpenBankCtlDlg->Execute()) return;
    const std::string ctl = OpenBankCtlDlg->FileName();
    // The table that a rip wrote beside the control file is the one offered.
    OpenBankTblDlg->SetFileName(StripExtension(ctl) + ".tbl");
    if (!OpenBankTblDlg->Execute()) return;
    Open(ctl, OpenBankTblDlg->FileName());
}

void SoundBrowser::Open(const std::string& ctlPath, const std::string& tblPath) {
    // The whole control file: the model follows offsets anywhere in it.
    std::vector<uint8_t> data = ReadWholeFile(ctlPath, WholeFile::Control);
    // Opened once here, so that a missing table is told now rather than at every sound.
    TableFile(tblPath).Close();

    Player().Stop();
    model_ = ReadBankModel(data);
    ctlPath_ = ctlPath;
    tblPath_ = tblPath;
    const QString files = Q(ctlPath) + QStringLiteral("  +  ") + QFileInfo(Q(tblPath)).fileName();
    SoundFiles->setText(files);
    SoundFiles->setVisible(true);
    SoundFiles->setToolTip(Q(ctlPath) + u'\n' + Q(tblPath));
    FillSoundTree(SoundTree, model_);
    SoundExportBtn->setEnabled(!model_.banks.empty());

    std::size_t sounds = 0;
    QTreeWidgetItem* first = nullptr;
    for (QTreeWidgetItemIterator it(SoundTree); *it != nullptr; ++it) {
        if (!SoundOfItem(*it)) continue;
        ++sounds;
        if (first == nullptr) first = *it;
    }
    QString summary = Plural(model_.banks.size(), "bank", "banks") + QStringLiteral(", ") +
                      Plural(sounds, "sound", "sounds");
    QString problems;
    for (const ModelProblem& p : model_.problems) {
        if (!problems.isEmpty()) problems += u'\n';
        problems +=
            Q(std::string(KindName(p.kind)) + " at $" + Hex(static_cast<uint32_t>(p.offset), 8) +
              " in " + p.where + " lies outside the file");
    }
    if (!model_.problems.empty()) {
        summary += QStringLiteral("; ") +
                   Plural(model_.problems.size(), "reference", "references") +
                   QStringLiteral(" not followed");
    }
    ShowCurrent(nullptr);
    if (first != nullptr) SoundTree->setCurrentItem(first);
    Note(summary, problems);
}

void SoundBrowser::OpenQuietly(const std::string& ctlPath, const std::string& tblPath) {
    try {
        Open(ctlPath, tblPath);
    } catch (const std::exception& e) {
        Note(Q("Could not open " + ctlPath + ": " + ErrorBoxText(e)));
    }
}

void SoundBrowser::ShowCurrent(QTreeWidgetItem* item) {
    if (player_) player_->Stop();
    StopBtn->setEnabled(false);
    const std::optional<SoundRef> ref = SoundOfItem(item);
    if (!ref) {
        Waveform->Show(Message(model_.banks.empty()
                                   ? QStringLiteral("No bank in this control file.")
                                   : QStringLiteral("Select a sound to see and hear it.")));
        UpdatePlay();
        return;
    }
    const BankNode& bank = model_.banks[static_cast<std::size_t>(ref->bank)];
    const SoundNode& sound = *model_.SoundAt(ref->sound);
    WaveformData data;
    data.rate = PcmRate(bank.rec.SampleRate);
    const WaveNode* wave = model_.Wave(sound.wave);
    SkipReason reason = "no wave table";
    if (wave != nullptr) {
        DecodedWave decoded;
        try {
            TableFile table(tblPath_);
            reason = DecodeWave(*wave, table, decoded);
        } catch (const std::exception& e) {
            reason = "the table file cannot be read: " + ErrorBoxText(e);
        }
        if (reason.empty()) {
            data.samples = std::move(decoded.samples);
            if (decoded.plan.hasLoop) {
                data.loop = PlayLoop{decoded.plan.loop.start, decoded.plan.loop.end};
            }
        }
    }
    if (!reason.empty()) {
        data.message = Q(ref->name + " cannot be decoded: " + reason);
        Note(data.message);
    } else {
        QString text = Q(ref->name) + QStringLiteral(": ") +
                       Plural(data.samples.size(), "sample", "samples") +
                       QStringLiteral(" at %1 Hz, %2 s")
                           .arg(data.rate)
                           .arg(static_cast<double>(data.samples.size()) / data.rate, 0, 'f', 3);
        if (data.loop) {
            text += QStringLiteral(", loop %1 – %2").arg(data.loop->start).arg(data.loop->end);
        }
        Note(text);
    }
    Waveform->Show(std::move(data));
    UpdatePlay();
}

void SoundBrowser::UpdatePlay() {
    const std::string unavailable = Player().Unavailable();
    const bool haveSound = !Waveform->Data().samples.empty();
    PlayBtn->setEnabled(unavailable.empty() && haveSound);
    PlayBtn->setToolTip(unavailable.empty() ? QStringLiteral("Play the selected sound (Space)")
                                            : Q(unavailable));
}

void SoundBrowser::PlayClick() {
    const WaveformData& data = Waveform->Data();
    if (data.samples.empty() || !Player().Unavailable().empty()) return;
    Player().Play(data.samples, data.rate, data.loop);
    StopBtn->setEnabled(true);
}

void SoundBrowser::StopClick() {
    Player().Stop();
    StopBtn->setEnabled(false);
}

void SoundBrowser::ExportClick() {
    std::vector<QTreeWidgetItem*> chosen;
    for (QTreeWidgetItem* item : SoundTree->selectedItems()) chosen.push_back(item);
    if (chosen.empty()) {
        for (int i = 0; i < SoundTree->topLevelItemCount(); ++i) {
            chosen.push_back(SoundTree->topLevelItem(i));
        }
    }
    const std::vector<SoundRef> sounds = SoundsUnder(SoundTree, chosen);
    if (sounds.empty()) {
        Note(QStringLiteral("No sound to export."));
        return;
    }
    if (ExportDirDlg->FileName().empty()) {
        ExportDirDlg->SetFileName(QFileInfo(Q(ctlPath_)).absolutePath().toStdString());
    }
    if (!ExportDirDlg->Execute()) return;
    const std::string folder = ExportDirDlg->FileName();

    QProgressDialog progress(QStringLiteral("Writing WAV files..."), QStringLiteral("Cancel"), 0,
                             static_cast<int>(sounds.size()), this);
    progress.setWindowModality(Qt::WindowModal);
    // Only an export that takes a while shows the dialog at all.
    progress.setMinimumDuration(500);
    const ExportResult result =
        ExportDecodedSounds(model_, ctlPath_, tblPath_, sounds, folder, [&](std::size_t done) {
            progress.setValue(static_cast<int>(done));
            return !progress.wasCanceled();
        });
    progress.reset();

    QString text =
        Plural(result.written.size(), "file", "files") + QStringLiteral(" written to ") + Q(folder);
    if (!result.skipped.empty()) {
        text += QStringLiteral("; ") + Plural(result.skipped.size(), "sound", "sounds") +
                QStringLiteral(" passed over");
    }
    if (result.cancelled) text += QStringLiteral("; cancelled");
    QString details;
    for (const std::string& line : result.skipped) {
        if (!details.isEmpty()) details += u'\n';
        details += Q(line);
    }
    Note(text, details);
}

void SoundBrowser::Note(const QString& text, const QString& toolTip) {
    SoundNote->setText(text);
    SoundNote->setToolTip(toolTip.isEmpty() ? text : toolTip);
}

}  // namespace bh
