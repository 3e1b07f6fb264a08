// The bank model as the browser's tree: banks, their instruments ("Perc" for the percussion
// instrument) and their sounds, each sound with its keys, rate, length and loop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bank/model.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace bh {

enum SoundColumn { kColName, kColKeys, kColRoot, kColRate, kColSamples, kColSeconds, kColLoop };

// A sound as the tree shows it: where it hangs, and the name the export gives its file.
struct SoundRef {
    int32_t bank = kNone;   // into BankModel::banks
    int32_t sound = kNone;  // into BankModel::sounds
    std::string name;       // "Sound_3_2", "Sound_P_1"
};

// Replaces the tree's items with the model's. A sound shared by several instruments hangs
// under each, with each place's own name.
void FillSoundTree(QTreeWidget* tree, const BankModel& model);

// The sound an item stands for, or none for a bank or an instrument.
std::optional<SoundRef> SoundOfItem(const QTreeWidgetItem* item);

// The sounds under the given items (an item that is a sound stands for itself), each once, in
// the tree's order.
std::vector<SoundRef> SoundsUnder(const QTreeWidget* tree,
                                  const std::vector<QTreeWidgetItem*>& items);

// "C4" for MIDI note 60.
std::string NoteName(int key);

}  // namespace bh
