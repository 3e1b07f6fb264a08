#include "main/browser/sound_tree.h"

#include <set>

#include <QHeaderView>
#include <QTreeWidget>

#include "common/text.h"
#include "export/decode.h"
#include "export/pcm_wav.h"

namespace bh {
namespace {

constexpr int kBankRole = Qt::UserRole;
constexpr int kSoundRole = Qt::UserRole + 1;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string KeyText(int key) {
    return Dec(key) + " " + NoteName(key);
}

void SetSoundColumns(QTreeWidgetItem* item, const BankModel& model, const SoundNode& sound,
                     uint32_t rate) {
    if (const KeymapNode* keymap = model.KeymapAt(sound.keymap)) {
        item->setText(kColKeys,
                      Q(KeyText(keymap->rec.KeyMin) + " – " + KeyText(keymap->rec.KeyMax)));
        item->setText(kColRoot, Q(KeyText(keymap->rec.KeyBase)));
    }
    item->setText(kColRate, Q(Dec(rate)));
    const WaveNode* wave = model.Wave(sound.wave);
    if (wave == nullptr) {
        item->setText(kColSamples, QStringLiteral("no wave table"));
        return;
    }
    const uint64_t count = DecodedSampleCount(wave->rec.Typ, wave->rec.Len);
    item->setText(kColSamples, Q(Dec(static_cast<int64_t>(count))));
    item->setText(kColSeconds, QString::number(static_cast<double>(count) / rate, 'f', 3) +
                                   QStringLiteral(" s"));
    if (wave->hasLoop && LoopWritten(wave->loop, count)) {
        std::string loop = Dec(wave->loop.start) + " – " + Dec(wave->loop.end);
        if (wave->loop.count != kEndlessLoop) loop += " ×" + Dec(wave->loop.count);
        item->setText(kColLoop, Q(loop));
    } else {
        item->setText(kColLoop, QStringLiteral("none"));
    }
}

}  // namespace

std::string NoteName(int key) {
    static const char* const kNames[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                         "F#", "G",  "G#", "A",  "A#", "B"};
    return std::string(kNames[key % 12]) + Dec(key / 12 - 1);
}

void FillSoundTree(QTreeWidget* tree, const BankModel& model) {
    tree->clear();
    for (std::size_t b = 0; b < model.banks.size(); ++b) {
        const BankNode& bank = model.banks[b];
        const uint32_t rate = PcmRate(bank.rec.SampleRate);
        auto* bankItem = new QTreeWidgetItem(tree);
        bankItem->setText(kColName, Q("Bank " + Dec(bank.number)));
        bankItem->setText(kColRate, Q(Dec(rate)));
        for (const InstrumentSlot& slot : InstrumentSlots(bank)) {
            auto* instItem = new QTreeWidgetItem(bankItem);
            instItem->setText(kColName, Q(slot.dir));
            const InstrumentNode* inst = model.Instrument(slot.index);
            for (std::size_t j = 0; j < inst->sounds.size(); ++j) {
                const SoundNode* sound = model.SoundAt(inst->sounds[j]);
                if (sound == nullptr) continue;
                auto* item = new QTreeWidgetItem(instItem);
                item->setText(kColName,
                              Q("Sound_" + slot.slot + "_" + Dec(static_cast<int64_t>(j + 1))));
                item->setData(kColName, kBankRole, static_cast<int>(b));
                item->setData(kColName, kSoundRole, inst->sounds[j]);
                SetSoundColumns(item, model, *sound, rate);
            }
        }
    }
    tree->expandAll();
    for (int c = 0; c < tree->columnCount(); ++c) tree->resizeColumnToContents(c);
}

std::optional<SoundRef> SoundOfItem(const QTreeWidgetItem* item) {
    if (item == nullptr || !item->data(kColName, kSoundRole).isValid()) return std::nullopt;
    return SoundRef{item->data(kColName, kBankRole).toInt(),
                    item->data(kColName, kSoundRole).toInt(), item->text(kColName).toStdString()};
}

std::vector<SoundRef> SoundsUnder(const QTreeWidget* tree,
                                  const std::vector<QTreeWidgetItem*>& items) {
    // An item counts when it or one of its parents was given.
    const std::set<const QTreeWidgetItem*> given(items.begin(), items.end());
    std::vector<SoundRef> sounds;
    std::vector<std::pair<const QTreeWidgetItem*, bool>> walk;
    for (int i = tree->topLevelItemCount() - 1; i >= 0; --i) {
        walk.emplace_back(tree->topLevelItem(i), false);
    }
    while (!walk.empty()) {
        auto [item, inside] = walk.back();
        walk.pop_back();
        inside = inside || given.count(item) != 0;
        if (inside) {
            if (std::optional<SoundRef> sound = SoundOfItem(item)) sounds.push_back(*sound);
        }
        for (int i = item->childCount() - 1; i >= 0; --i) walk.emplace_back(item->child(i), inside);
    }
    return sounds;
}

}  // namespace bh
