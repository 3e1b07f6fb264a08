// The window's process ended by a signal while Create writes: the temporary file goes with it,
// the older file of that name stays as it was.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include <QCoreApplication>

#include "support/builders.h"
#include "support/process.h"
#include "support/sound_bank.h"

namespace bh::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Temporaries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.path().string().ends_with(".tmp")) names.push_back(entry.path().string());
    }
    return names;
}

TEST(WindowSignals, ASignalDuringCreateRemovesTheTemporaryFile) {
#ifndef HOLD_FSYNC_PATH
    GTEST_SKIP() << "needs signals and a library loaded into the child";
#else
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        const SoundBank sounds = BuildSoundBank();
        WriteFile(dir / "b.ctl", sounds.bank.ctl);
        WriteFile(dir / "b.tbl", sounds.bank.tbl);
        // Create writes into the folder the window starts in.
        const ByteVec older = {1, 2, 3, 4, 5};
        WriteFile(dir / "Sound_1_1.wav", older);
        const ProcessResult r = RunProcessAndSignal(
            QCoreApplication::applicationFilePath().toStdString(),
            {"--create-in-window", dir / "b.ctl", dir / "b.tbl"}, dir.path(), HOLD_FSYNC_PATH,
            [&] { return !Temporaries(dir.path()).empty(); }, signal);
        EXPECT_EQ(r.signal, signal) << r.err;
        EXPECT_EQ(ReadFile(dir / "Sound_1_1.wav"), older);
        EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
    }
#endif
}

}  // namespace
}  // namespace bh::test
