#include "HostShare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<SharedPiece> Missing(std::size_t count)
{
    return std::vector<SharedPiece>(count, SharedPiece{true, false});
}

std::vector<std::string> Sharers(int count)
{
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back("-ZS1000-pc" + std::to_string(i));
    return ids;
}

struct ShareCase {
    const char* name;
    int sharers;
    std::size_t pieces;
};

class HostShareSplitTest : public ::testing::TestWithParam<ShareCase> {};

// Every PC works out its share on its own, from its own list of the others: the shares must not
// overlap (a piece fetched twice from the line out) and must leave no piece out (one nobody fetches).
TEST_P(HostShareSplitTest, EveryMissingPieceIsOneSharersOwn)
{
    const ShareCase& shape = GetParam();
    const std::vector<std::string> ids = Sharers(shape.sharers);
    std::vector<int> owners(shape.pieces, 0);
    for (const std::string& self : ids) {
        std::vector<std::string> seen = ids;  // as that PC lists them
        std::rotate(seen.begin(), std::find(seen.begin(), seen.end(), self), seen.end());
        std::reverse(seen.begin(), seen.end());
        const std::vector<PieceAsk> asks = HostShare(Missing(shape.pieces), seen, self);
        ASSERT_EQ(asks.size(), shape.pieces);
        std::size_t own = 0;
        for (std::size_t p = 0; p < shape.pieces; ++p) {
            owners[p] += asks[p] == PieceAsk::Own;
            own += asks[p] == PieceAsk::Own;
        }
        // Fair shares: no PC brings more than one piece beyond another's.
        EXPECT_LE(own, shape.pieces / ids.size() + 1) << self;
        EXPECT_GE(own, shape.pieces / ids.size()) << self;
    }
    for (std::size_t p = 0; p < shape.pieces; ++p)
        EXPECT_EQ(owners[p], 1) << "piece " << p;
}

INSTANTIATE_TEST_SUITE_P(Shapes, HostShareSplitTest,
                         ::testing::Values(ShareCase{"Alone", 1, 9}, ShareCase{"TwoOddPieces", 2, 7},
                                           ShareCase{"RoomOfEight", 8, 65},
                                           ShareCase{"MorePcsThanPieces", 5, 3}, ShareCase{"OnePiece", 3, 1}),
                         [](const auto& shape) { return std::string(shape.param.name); });

TEST(HostShareTest, OthersPiecesComeFromNearbyOnceAPcHasThemAndLastOtherwise)
{
    const std::vector<std::string> ids = Sharers(2);
    std::vector<SharedPiece> pieces = Missing(4);
    pieces[2].bNearby = true;              // the other PC's share, fetched already
    pieces[1].bNearby = true;              // this PC's own share, which a PC has too
    pieces[3] = SharedPiece{false, true};  // here already
    const std::vector<PieceAsk> asks = HostShare(pieces, ids, ids[0]);
    EXPECT_EQ(asks, (std::vector<PieceAsk>{PieceAsk::Own, PieceAsk::Own, PieceAsk::Nearby, PieceAsk::None}));
}

TEST(HostShareTest, APcListedTwiceCountsOnce)
{
    std::vector<std::string> ids = Sharers(2);
    const std::vector<PieceAsk> once = HostShare(Missing(6), ids, ids[1]);
    ids.push_back(ids[0]);
    EXPECT_EQ(HostShare(Missing(6), ids, ids[1]), once);
}

// A PC that goes takes its share with it: the others split the whole package again.
TEST(HostShareTest, ThePcsLeftSplitTheShareOfOneThatWent)
{
    const std::vector<std::string> ids = Sharers(3);
    const std::vector<std::string> left{ids[0], ids[2]};
    std::vector<int> owners(9, 0);
    for (const std::string& self : left) {
        const std::vector<PieceAsk> asks = HostShare(Missing(9), left, self);
        for (std::size_t p = 0; p < asks.size(); ++p)
            owners[p] += asks[p] == PieceAsk::Own;
    }
    EXPECT_EQ(owners, std::vector<int>(9, 1));
}

}  // namespace
