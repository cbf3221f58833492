// SPDX-License-Identifier: MIT
// The board connection: reopening a board after the library gave up on its connection, its
// open failures, and the words for board error replies.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "board_module_connection.h"
#include "board_errors.h"

namespace lumetra {
namespace {

// The library's open and close, played by the test: each open hands out the next board (or
// fails when the script says so).
struct FakeBoards {
    static inline std::deque<bool> opens;  // true: the open succeeds
    static inline std::vector<std::string> names;
    static inline std::vector<HORIX_BoardObj*> closed;
    static inline std::vector<HORIX_BoardObj*> made;

    static int Open(HORIX_BoardObj** board, const char* name) {
        names.push_back(name);
        const bool ok = !opens.empty() && opens.front();
        if (!opens.empty()) opens.pop_front();
        if (!ok) {
            *board = nullptr;
            return 1;
        }
        *board = new HORIX_BoardObj{3, 0, 0};
        made.push_back(*board);
        return 0;
    }
    static int Close(HORIX_BoardObj* board) {
        closed.push_back(board);
        delete board;
        return 0;
    }
    static void Reset() {
        opens.clear();
        names.clear();
        closed.clear();
        made.clear();
    }
};

class BoardConnectionTest : public testing::Test {
protected:
    void SetUp() override { FakeBoards::Reset(); }
};

TEST_F(BoardConnectionTest, ReopensABrokenBoardOncePerCall) {
    auto* first = new HORIX_BoardObj{3, 0, 0};
    {
        VirtualClock clock;
        BoardModuleConnection c("\\\\.\\horixpci2", "2-0", first, 0, clock, FakeBoards::Open, FakeBoards::Close);
        EXPECT_EQ(c.Board()->board, first);
        EXPECT_TRUE(c.Can(Capability::BoardCalls));
        EXPECT_FALSE(c.Can(Capability::ClockProperties));

        // Sound: nothing is opened or closed.
        EXPECT_EQ(c.Recover(), LinkStep::Sound);
        EXPECT_TRUE(FakeBoards::names.empty());

        // The library closed the connection (a time-out): the next cycle opens the board again,
        // and the board is still away twice before it is back.
        first->hDevice = -1;
        FakeBoards::opens = {false, false, true};
        struct Cycle {
            LinkStep step;
            bool lost;
            std::size_t opens;
        } cycles[] = {
            {LinkStep::StillDown, true, 1},
            {LinkStep::StillDown, true, 2},
            {LinkStep::Reopened, false, 3},
            {LinkStep::Sound, false, 3},
        };
        for (const Cycle& cycle : cycles) {
            EXPECT_EQ(c.Recover(), cycle.step);
            EXPECT_EQ(c.Lost(), cycle.lost);
            EXPECT_EQ(FakeBoards::names.size(), cycle.opens);
        }
        ASSERT_EQ(FakeBoards::made.size(), 1u);
        EXPECT_EQ(c.Board()->board, FakeBoards::made[0]);
        EXPECT_EQ(FakeBoards::names[0], "\\\\.\\horixpci2");
        // The broken handle was freed once, before the first reopen.
        ASSERT_EQ(FakeBoards::closed.size(), 1u);
        EXPECT_EQ(FakeBoards::closed[0], first);
        // Closing twice closes once.
        EXPECT_TRUE(c.Close());
        EXPECT_TRUE(c.Close());
        EXPECT_EQ(FakeBoards::closed.size(), 2u);
        EXPECT_TRUE(c.Lost());
    }
    // Going away after the close closes nothing more.
    EXPECT_EQ(FakeBoards::closed.size(), 2u);
}

TEST_F(BoardConnectionTest, AFailedOpenSaysWhichBoardAndWhy) {
    VirtualClock clock;
    FakeBoards::opens = {false};
    const Opened o = BoardModuleConnection::Open(5, 1, clock, FakeBoards::Open, FakeBoards::Close);
    EXPECT_EQ(o.connection, nullptr);
    EXPECT_EQ(o.status, 1);
    // The board as this system names it, and why (see board_open_problem_test.cpp).
    EXPECT_EQ(o.problem.rfind("cannot open board 5 (" + BoardModuleConnection::EndpointPath(5) + ": ", 0), 0u) << o.problem;
    FakeBoards::opens = {true};
    const Opened ok = BoardModuleConnection::Open(5, 1, clock, FakeBoards::Open, FakeBoards::Close);
    ASSERT_NE(ok.connection, nullptr);
    EXPECT_EQ(ok.connection->Label(), "5-1");
    EXPECT_EQ(ok.connection->Board()->instance, 1u);
}

TEST(BoardErrors, RepliesAreExplainedInWords) {
    const std::pair<int, const char*> cases[] = {
        {10004, "no such PTP instance"},   {10005, "index out of range"},
        {20001, "table full"},             {20002, "wrong MAC password"},
        {20004, "value out of range"},     {10001, "unknown category"},
        {20005, "refused (code 5)"},       {10009, "board error class 9"},
    };
    for (const auto& [status, words] : cases)
        EXPECT_NE(BoardErrorText(status).find(words), std::string::npos) << status << ": " << BoardErrorText(status);
    EXPECT_EQ(BoardErrorText(14), "");
    EXPECT_EQ(BoardErrorText(30007), "");
}

}  // namespace
}  // namespace lumetra
