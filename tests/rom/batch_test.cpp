#include "rom/batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "common/error.h"

#include "support/builders.h"
#include "support/platform.h"
#include "support/seq_builder.h"

namespace bh {
namespace {

namespace fs = std::filesystem;
using test::ByteVec;

// Two images that each hold a sound bank and a sequence bank, two of each in the second.
class BatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const ByteVec sounds = test::BuildBank(test::DemoBankSpec()).Stretch();
        const ByteVec songs = test::DemoSeqBank();
        for (int k = 0; k < 2; ++k) {
            std::vector<test::Placement> at = {{0x1000, sounds}, {0x20000, songs}};
            if (k == 1) {
                at.push_back({0x30000, sounds});
                at.push_back({0x50000, songs});
            }
            images.paths.push_back(dir / ("game" + std::to_string(k) + ".v64"));
            images.unreadable.emplace_back();
            test::WriteFile(images.paths.back(), test::BuildImage(0x60000, at, 2 * k));
        }
        images.named = true;
    }
    test::TempDir dir;
    BatchImages images;
};

struct Ended {
    int32_t byteOrder = -1;
    std::exception_ptr error;
};

std::string What(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Whatever an image's work throws, Error or not, ends that image alone, on both sides.
TEST_F(BatchTest, AnyFailureEndsItsImageAloneOnEitherSide) {
    for (BatchFind find : {BatchFind::Banks, BatchFind::ExactBanks, BatchFind::Sequences}) {
        std::vector<int> found(2);
        std::vector<Ended> ended(2);
        auto take = [&](std::size_t k) {
            if (k == 0) throw std::runtime_error("not an Error");
            ++found[k];
        };
        SearchImages(images, find,
                     {[&](std::size_t k, int32_t, const FoundBank&) { take(k); },
                      [&](std::size_t k, int32_t, const FoundSeqBank&) { take(k); },
                      [&](std::size_t k, int32_t byteOrder, std::exception_ptr error) {
                          ended[k] = {byteOrder, error};
                      }});
        const auto kind = static_cast<int>(find);
        ASSERT_TRUE(ended[0].error) << kind;
        EXPECT_EQ(What(ended[0].error), "not an Error") << kind;
        EXPECT_EQ(found[1], 2) << kind;
        EXPECT_FALSE(ended[1].error) << kind;
        EXPECT_EQ(ended[1].byteOrder, 2) << kind;
    }
}

TEST_F(BatchTest, AnUnreadableImageEndsWithItsErrorUnsearched) {
    images.unreadable[0] = std::make_exception_ptr(IoError(io::kAccessDenied, images.paths[0]));
    std::vector<Ended> ended(2);
    int found = 0;
    SearchImages(images, BatchFind::Sequences,
                 {nullptr, [&](std::size_t k, int32_t, const FoundSeqBank&) { found += k == 0; },
                  [&](std::size_t k, int32_t byteOrder, std::exception_ptr error) {
                      ended[k] = {byteOrder, error};
                  }});
    EXPECT_EQ(found, 0);
    EXPECT_EQ(What(ended[0].error), "Dateizugriff verweigert");
    EXPECT_FALSE(ended[1].error);
}

TEST_F(BatchTest, ALineAnImageLacksIsRefusedBeforeAnythingIsWritten) {
    for (BatchFind find : {BatchFind::ExactBanks, BatchFind::Sequences}) {
        const std::string out = dir / ("out" + std::to_string(static_cast<int>(find)));
        fs::create_directories(test::FsPath(out));
        RipPlan plan{{1}, out, {}};
        bool written = false;
        try {
            RipImages(images, find, plan,
                      {[](std::size_t, uint64_t, const FoundBank&) {},
                       [](std::size_t, uint64_t, const FoundSeqBank&) {},
                       [&](std::size_t, uint64_t, RipPart, const std::string&) { written = true; },
                       [](std::size_t, int32_t, uint64_t, std::exception_ptr) {}});
            ADD_FAILURE() << "no MissingLine";
        } catch (const MissingLine& e) {
            EXPECT_EQ(e.image, 0u);
            EXPECT_EQ(e.line, 1u);
            EXPECT_EQ(e.count, 1u);
        }
        EXPECT_FALSE(written);
        EXPECT_TRUE(fs::is_empty(test::FsPath(out)));
    }
}

TEST_F(BatchTest, RipsEachChosenLineAsItsFilesWithATableSetByHand) {
    images.paths.erase(images.paths.begin());
    images.unreadable.pop_back();
    const test::BuiltBank bank = test::BuildBank(test::DemoBankSpec());
    const RipPlan plan{{1}, dir.path(), 0x30000 + static_cast<int64_t>(bank.ctl.size())};
    std::vector<std::pair<RipPart, std::string>> files;
    std::vector<FoundBank> banks;
    const std::string stem = dir.path() + test::kSeparator + "game1[01].";
    RipImages(
        images, BatchFind::ExactBanks, plan,
        {[&](std::size_t, uint64_t, const FoundBank& bank) { banks.push_back(bank); }, nullptr,
         [&](std::size_t, uint64_t, RipPart part, const std::string& path) {
             files.emplace_back(part, path);
         },
         [](std::size_t, int32_t, uint64_t count, std::exception_ptr error) {
             EXPECT_EQ(count, 2u);
             EXPECT_FALSE(error);
         }});
    ASSERT_EQ(banks.size(), 2u);
    EXPECT_EQ(banks[1].Offset, 0x30000);
    EXPECT_FALSE(banks[0].TableSet);
    EXPECT_TRUE(banks[1].TableSet);
    EXPECT_EQ(files, (std::vector<std::pair<RipPart, std::string>>{{RipPart::Ctl, stem + "ctl"},
                                                                   {RipPart::Tbl, stem + "tbl"}}));
    // The control data as the search measured it; the table from where it was set, as long as
    // the measure says.
    const ByteVec stretch = bank.Stretch();
    const auto ctlLength = static_cast<std::ptrdiff_t>(banks[1].CtlLength);
    EXPECT_EQ(test::ReadFile(stem + "ctl"), ByteVec(stretch.begin(), stretch.begin() + ctlLength));
    const ByteVec tbl = test::ReadFile(stem + "tbl");
    ASSERT_EQ(tbl.size(), static_cast<std::size_t>(banks[1].TblLength));
    ASSERT_GE(tbl.size(), bank.tbl.size());
    EXPECT_EQ(ByteVec(tbl.begin(), tbl.begin() + static_cast<std::ptrdiff_t>(bank.tbl.size())),
              bank.tbl);
}

// The walk lists the files below a folder in path order, links to folders left alone, and
// every other entry as an image to try.
TEST_F(BatchTest, CollectsTheFilesBelowAFolderInPathOrder) {
    const std::string top = dir / "roms";
    const auto in = [](const std::string& folder, const std::string& name) {
        return folder + test::kSeparator + name;
    };
    fs::create_directories(test::FsPath(in(in(top, "b"), "c")));
    test::WriteFile(in(in(in(top, "b"), "c"), "z.v64"), {1});
    test::WriteFile(in(in(top, "b"), "a.v64"), {1});
    test::WriteFile(in(top, "m.v64"), {1});
    std::vector<std::string> expected = {images.paths[0], in(in(top, "b"), "a.v64"),
                                         in(in(in(top, "b"), "c"), "z.v64")};
#ifndef _WIN32
    fs::create_directory_symlink(test::FsPath(in(top, "b")), test::FsPath(in(top, "link")));
    fs::create_symlink(test::FsPath(in(top, "gone")), test::FsPath(in(top, "dangling")));
    expected.push_back(in(top, "dangling"));
#endif
    expected.push_back(in(top, "m.v64"));

    const BatchImages walked = CollectImages({images.paths[0], top}, true);
    EXPECT_TRUE(walked.named);
    EXPECT_EQ(walked.paths, expected);
    ASSERT_EQ(walked.unreadable.size(), walked.paths.size());
    for (const std::exception_ptr& error : walked.unreadable) EXPECT_FALSE(error);

    // Without recursive a folder is an image like any other name, and one name is not named.
    const BatchImages alone = CollectImages({top}, false);
    EXPECT_FALSE(alone.named);
    EXPECT_EQ(alone.paths, std::vector<std::string>{top});

    // A folder that is not there is no folder to walk: it is tried as an image.
    EXPECT_EQ(CollectImages({in(top, "none")}, true).paths,
              std::vector<std::string>{in(top, "none")});
}

}  // namespace
}  // namespace bh
