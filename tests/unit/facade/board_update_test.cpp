// SPDX-License-Identifier: MIT
// The image update's phases and the reasons an image file is refused, without a board.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board_update.h"
#include "horix.h"

namespace {

using lumetra::ImageProblem;
using lumetra::UpdateEvent;
using lumetra::UpdatePhase;

// Every phase and every event, to check that what the table does not name leaves the phase.
constexpr UpdatePhase kPhases[] = {UpdatePhase::Opened,      UpdatePhase::FpgaDue, UpdatePhase::FirmwareDue,
                                   UpdatePhase::Programming, UpdatePhase::Failing, UpdatePhase::Ended};
// With the 6 phases above, these 7 events make the 42 pairs that the first test walks through.
// Both arrays are written by hand, so an enumerator added to either enum stays untested until it
// is listed here as well.
constexpr UpdateEvent kEvents[] = {UpdateEvent::Tick,        UpdateEvent::Sent,      UpdateEvent::SendFailed,
                                   UpdateEvent::Stopped,     UpdateEvent::BoardFailed, UpdateEvent::DoneTicks,
                                   UpdateEvent::Lost};

// One expected move: in phase `from`, `event` leads to `to`. A pair without a row keeps its phase,
// apart from the ending events, which the test handles by a rule of their own.
struct Step {
    UpdatePhase from;
    UpdateEvent event;
    UpdatePhase to;
};

// Builds the expected phase in three layers and compares it with NextPhase: stay, then take a
// matching row, then let an ending event win. From FpgaDue, for example, Sent expects FirmwareDue,
// Lost expects Ended, and Tick has no row and expects FpgaDue again.
TEST(UpdatePhases, EachPhaseMovesOnlyOnItsOwnEvents) {
    // The update's course: FPGA, then firmware, then the board's programming; a send that
    // fails is told on the next tick; a stop, a board failure or a lost board ends any phase
    // but the end.
    const std::vector<Step> moves = {
        {UpdatePhase::Opened, UpdateEvent::Tick, UpdatePhase::FpgaDue},
        {UpdatePhase::FpgaDue, UpdateEvent::Sent, UpdatePhase::FirmwareDue},
        {UpdatePhase::FpgaDue, UpdateEvent::SendFailed, UpdatePhase::Failing},
        {UpdatePhase::FirmwareDue, UpdateEvent::Sent, UpdatePhase::Programming},
        {UpdatePhase::FirmwareDue, UpdateEvent::SendFailed, UpdatePhase::Failing},
        {UpdatePhase::Programming, UpdateEvent::DoneTicks, UpdatePhase::Ended},
        {UpdatePhase::Failing, UpdateEvent::Tick, UpdatePhase::Ended},
    };
    for (UpdatePhase from : kPhases) {
        for (UpdateEvent event : kEvents) {
            UpdatePhase expected = from;
            for (const Step& m : moves)
                if (m.from == from && m.event == event) expected = m.to;
            // This rule stands for 15 rows, three events in each of the five phases before the
            // end. Ended needs no case: it has no row in the table either, so the expectation
            // stays Ended for every event.
            if ((event == UpdateEvent::Stopped || event == UpdateEvent::BoardFailed || event == UpdateEvent::Lost) &&
                from != UpdatePhase::Ended)
                expected = UpdatePhase::Ended;
            EXPECT_EQ(lumetra::NextPhase(from, event), expected)
                << "from phase " << static_cast<int>(from) << " on event " << static_cast<int>(event);
        }
    }
}

// Comparing with a filled optional makes a missing image an ordinary test failure, with no empty
// value being read. The four phases that send nothing must give an empty optional, not some
// default image number.
TEST(UpdatePhases, OnlyTheSendingPhasesSendAnImage) {
    for (UpdatePhase phase : kPhases) {
        const auto due = lumetra::ImageDueIn(phase);
        if (phase == UpdatePhase::FpgaDue)
            EXPECT_EQ(due, std::optional<uint32_t>(HORIX_IMAGE_FPGA));
        else if (phase == UpdatePhase::FirmwareDue)
            EXPECT_EQ(due, std::optional<uint32_t>(HORIX_IMAGE_FIRMWARE));
        else
            EXPECT_FALSE(due.has_value()) << static_cast<int>(phase);
    }
}

// A scratch directory for image files.
class ImageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so this must be a writable array, and
        // dir_ can take the name only after the call.
        char pattern[] = "/tmp/lumetra-image-XXXXXX";
        // A failed ASSERT leaves SetUp at once and GoogleTest then skips the test body, so no test
        // writes files without its directory.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // The overload with an error code does not throw for a file system error, so trouble while
        // tidying up cannot fail a test that has passed.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // `length` bytes: the version "1.23", the kind word, then filler.
    std::string Write(const std::string& name, std::size_t length, uint32_t kind) {
        // The filler gives the file its exact length first; the header is then laid over the start
        // of it.
        std::string bytes(length, '\x5a');
        // The kind goes out with its highest byte first, at offsets 4 to 7: kind 7 becomes 00 00
        // 00 07.
        const char head[8] = {'1', '.', '2', '3', static_cast<char>(kind >> 24), static_cast<char>(kind >> 16),
                              static_cast<char>(kind >> 8), static_cast<char>(kind)};
        // Both counts are capped at the file's length, so the replacement cannot make a short file
        // longer. With length 1 only the '1' of the version is written, and with length 0 the file
        // stays empty; an uncapped 8 would spoil the "too short" cases.
        bytes.replace(0, std::min<std::size_t>(8, length), head, std::min<std::size_t>(8, length));
        // The stream is a temporary that is destroyed at the end of this statement, which flushes
        // and closes the file before its path is handed to the code under test.
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    }
    std::string dir_;
};

// The cases close in on the size limit of 12 + 8 = 20 bytes from both sides: 19 bytes are too
// short, 20 bytes with the right kind pass. Files are created while the array is being filled, so
// they all exist before the loop starts.
TEST_F(ImageFiles, RefusalsSayWhyInWords) {
    const std::string fifo = Path("fifo.bin");
    // Nobody opens this FIFO for writing, so a plain blocking open for reading would hang the test
    // here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string path;
        uint32_t expected;
        ImageProblem why;
        const char* reason;   // part of the words for people
        const char* problem;  // what lumetractl prints, unchanged
    } cases[] = {
        {"missing", Path("missing.bin"), HORIX_IMAGE_FPGA, ImageProblem::CannotOpen,
         "cannot be opened: No such file or directory", "not a regular file of at least 20 bytes"},
        {"directory", dir_, HORIX_IMAGE_FPGA, ImageProblem::NotRegularFile, "not a regular file",
         "not a regular file of at least 20 bytes"},
        {"FIFO: refused without waiting for a writer", fifo, HORIX_IMAGE_FPGA, ImageProblem::NotRegularFile,
         "not a regular file", "not a regular file of at least 20 bytes"},
        {"empty", Write("empty.bin", 0, 1), HORIX_IMAGE_FPGA, ImageProblem::TooShort,
         "too short (0 bytes): an image file holds at least its 12-byte header and 8-byte trailer",
         "not a regular file of at least 20 bytes"},
        {"one byte", Write("one.bin", 1, 1), HORIX_IMAGE_FPGA, ImageProblem::TooShort, "too short (1 byte)",
         "not a regular file of at least 20 bytes"},
        {"10 bytes", Write("ten.bin", 10, 1), HORIX_IMAGE_FPGA, ImageProblem::TooShort, "too short (10 bytes)",
         "not a regular file of at least 20 bytes"},
        {"19 bytes", Write("nineteen.bin", 19, 1), HORIX_IMAGE_FPGA, ImageProblem::TooShort,
         "too short (19 bytes)", "not a regular file of at least 20 bytes"},
        {"firmware chosen as FPGA", Write("fw.bin", 20, HORIX_IMAGE_FIRMWARE), HORIX_IMAGE_FPGA,
         ImageProblem::WrongKind,
         "wrong image kind: its header announces a Run-time firmware image, not a Run-time FPGA image",
         "its header announces a Run-time firmware image, not a Run-time FPGA image"},
        {"FPGA chosen as firmware", Write("fpga.bin", 3000, HORIX_IMAGE_FPGA), HORIX_IMAGE_FIRMWARE,
         ImageProblem::WrongKind, "announces a Run-time FPGA image, not a Run-time firmware image",
         "its header announces a Run-time FPGA image, not a Run-time firmware image"},
        {"a kind the board does not name", Write("seven.bin", 64, 7), HORIX_IMAGE_FPGA, ImageProblem::WrongKind,
         "wrong image kind: its header announces image kind 00000007, not a Run-time FPGA image",
         "its header announces a 00000007, not a Run-time FPGA image"},
        {"20 bytes of the right kind", Write("good.bin", 20, HORIX_IMAGE_FPGA), HORIX_IMAGE_FPGA,
         ImageProblem::None, "", ""},
    };
    for (const Case& c : cases) {
        const lumetra::ImageCheck check = lumetra::CheckImageFile(c.path, c.expected);
        EXPECT_EQ(check.ok, c.why == ImageProblem::None) << c.name;
        EXPECT_EQ(check.why, c.why) << c.name;
        // An empty expected reason is found in any text, so this line says nothing about the
        // accepted file; the check for an empty reason below covers that case.
        EXPECT_NE(check.reason.find(c.reason), std::string::npos) << c.name << ": " << check.reason;
        EXPECT_EQ(check.problem, c.problem) << c.name;
        if (check.ok) {
            EXPECT_TRUE(check.reason.empty()) << c.name;
            EXPECT_EQ(check.version, "1.23");
            EXPECT_EQ(check.kind, c.expected);
        }
    }
}

TEST_F(ImageFiles, UploadWithoutABoardSaysSoAndSendsNothing) {
    // The upload's own refusal, where nothing reaches a board: a connection without the
    // board's calls.
    struct NoBoard : lumetra::ModuleConnection {
        lumetra::Capabilities Abilities() const override { return {}; }
        std::string Label() const override { return "COM9"; }
        lumetra::LinkWords Words() const override { return {}; }
        // Read, Write, Run and Close all report success, so a failed upload cannot come from one
        // of these calls going wrong.
        lumetra::Outcome Read(lumetra::ReadId, lumetra::ModuleRecords&) override { return Serial(); }
        lumetra::Outcome Write(lumetra::WriteId, const lumetra::ModuleRecords&) override { return Serial(); }
        lumetra::Outcome Run(lumetra::ModuleCommand) override { return Serial(); }
        bool Lost() const override { return false; }
        lumetra::LinkStep Recover() override { return lumetra::LinkStep::Sound; }
        lumetra::Outcome Close() override { return Serial(); }
        static lumetra::Outcome Serial() { return lumetra::Outcome::Done(lumetra::Transport::Serial); }
    } serial;
    // The file has the right kind and is well over 20 bytes, so the refusal must be due to the
    // connection and not to the image.
    const lumetra::UploadResult r = lumetra::UploadImage(serial, Write("good.bin", 2500, HORIX_IMAGE_FPGA));
    EXPECT_FALSE(r);
    // A refusal must stay distinct from an upload that was stopped, hence the separate flag next
    // to the failed result.
    EXPECT_FALSE(r.stopped);
    EXPECT_NE(r.problem.find("not available on this connection"), std::string::npos) << r.problem;
}

}  // namespace
