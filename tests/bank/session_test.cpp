/*
 * Loads control files one after the other into the same Session and checks that the image bytes
 * and the current records of the earlier load are gone, and that a missing file ends in an
 * IoError.
 */
#include "bank/session.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/error.h"
#include "support/builders.h"

namespace bh {
namespace {

using test::ByteVec;

TEST(Session, LoadingAShortFileLeavesNothingOfTheLastOne) {
    test::TempDir dir;
    ByteVec big(70000);
    // Values run from 1 to 251 and are never zero, so a byte left over from this file would show
    // after the short load.
    for (std::size_t k = 0; k < big.size(); ++k) big[k] = static_cast<uint8_t>(k % 251 + 1);
    test::WriteFile(dir / "big.ctl", big);
    test::WriteFile(dir / "small.ctl", {0x42, 0x31, 0x00, 0x01});

    Session session;
    LoadControlFile(session, dir / "big.ctl");
    EXPECT_TRUE(std::equal(session.CtlImage.begin(), session.CtlImage.end(), big.begin()));
    int32_t ctl = 0, tbl = 0;
    // Loading alone leaves the records at zero, so they are filled here to give the next load
    // something to clear.
    MeasureBank(session.Image(), session.current, ctl, tbl);
    ASSERT_NE(session.current.bankFile.BankArray[1], 0);

    LoadControlFile(session, dir / "small.ctl");
    EXPECT_EQ(session.CtlImage[1], 0x31);
    EXPECT_EQ(session.CtlImage[3], 0x01);
    EXPECT_TRUE(std::all_of(session.CtlImage.begin() + 4, session.CtlImage.end(),
                            [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(session.current.bankFile.Revision, 0);
    EXPECT_EQ(session.current.bankFile.BankArray[1], 0);

    try {
        LoadControlFile(session, dir / "none.ctl");
        ADD_FAILURE() << "a missing file loaded";
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), 2);
    }
}

}  // namespace
}  // namespace bh
