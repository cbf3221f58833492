// SPDX-License-Identifier: MIT
// The board's own operations through lumetrad against horix-sim: what lumetractl shows through
// it equals what it shows directly, changes need the admin group, an image streamed through it
// reaches the board, one whose client goes mid-way is cancelled on the board, and the MAC
// password travels with its write without reaching the audit.
#include <sys/eventfd.h>
#include <sys/prctl.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "audit_log.h"
#include "board_module_connection.h"
#include "daemon_module_connection.h"
#include "daemon_protocol.h"
#include "daemon_server.h"
#include "lumetrad_fixture.h"
#include "utf8_text.h"

namespace lumetra::lumetrad {
namespace {

// An image file: its first four bytes (the version the board will show), the kind and the
// length as big-endian words, then `size - 12` bytes of a pattern.
std::string ImageBytes(const char version[4], std::uint32_t kind, std::size_t size) {
    // The length is given explicitly, so exactly four characters are taken and version needs no
    // terminating zero.
    std::string bytes(version, 4);
    // High byte first: a size of 30000 is 0x7530 and gives 00 00 75 30. The size written is that
    // of the whole image, these 12 header bytes included.
    for (std::uint32_t word : {kind, static_cast<std::uint32_t>(size)})
        for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((word >> shift) & 0xFF);
    for (std::size_t i = bytes.size(); i < size; ++i) bytes += static_cast<char>((i * 7) & 0xFF);
    return bytes;
}

// Adds image files and a view of the emulator's update state to the base fixture. The tests drive
// a change through lumetrad and then look at the board another way, with lumetractl --direct or
// the emulator's own control, so that lumetrad is not its own witness.
class LumetradBoardTest : public LumetradTest {
protected:
    LumetradBoardTest() { simArgs_ = {"--serial", "--no-pacing", "--phase-ms", "20"}; }

    std::string WriteImage(const std::string& name, const std::string& bytes) {
        const std::string path = dir_ + "/" + name;
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before its path is handed on.
        std::ofstream(path, std::ios::binary) << bytes;
        files_.push_back(path);
        return path;
    }
    void TearDown() override {
        // The files lie in dir_, which comes from the base fixture, so they go before its own
        // TearDown.
        for (const std::string& f : files_) unlink(f.c_str());
        LumetradTest::TearDown();
    }
    // The emulator's state word of `image` ("fpga" or "firmware"): "1,40" is Download at 40 %.
    std::string UpdateState(const std::string& image) const {
        const std::string shown = sim_.CtlLine("show");
        // The leading space keeps the name from matching the end of a longer one. The value starts
        // after space, name and equals sign, hence size + 2: for fpga that is six characters on.
        // When the word is the last on the line, the second find gives npos and substr runs to the
        // end.
        const auto at = shown.find(" " + image + "=");
        // The whole line comes back when the word is missing, so a failed check prints what the
        // emulator did show.
        if (at == std::string::npos) return shown;
        const auto from = at + image.size() + 2;
        return shown.substr(from, shown.find(' ', from) - from);
    }
    // Waits (bounded) until the emulator shows `image` in a state beginning with `prefix`.
    bool AwaitState(const std::string& image, const std::string& prefix) const {
        const auto end = Steady::now() + std::chrono::seconds(20);
        while (Steady::now() < end) {
            // Callers can put the comma into the prefix: "1," matches state 1 at any percentage
            // but not a state 10.
            if (UpdateState(image).rfind(prefix, 0) == 0) return true;
            // poll skips a negative descriptor, so this is a plain pause of 20 ms.
            pollfd none{-1, 0, 0};
            poll(&none, 0, 20);
        }
        return false;
    }
    // Asks the board with --direct, past lumetrad. Parsing without exceptions gives a value that
    // is no object when the output is not JSON; then the raw output and errors are returned, so
    // that the comparison fails with them in sight.
    std::string Versions() {
        std::string out, err;
        Lumetractl(socket_, {"--direct", "--json", "board", "status"}, out, err);
        const json doc = json::parse(out, nullptr, false);
        return doc.is_object() ? doc.value("fpga_version", "?") + "/" + doc.value("firmware_version", "?") : out + err;
    }

    std::vector<std::string> files_;
};

TEST_F(LumetradBoardTest, StatusEventsAndReferencesShowAsTheyDoDirectly) {
    std::string via, direct, err;
    for (std::vector<std::string> command : {std::vector<std::string>{"board", "events"},
                                             {"--json", "board", "events"},
                                             {"board", "refs"},
                                             {"--json", "board", "refs"}}) {
        ASSERT_EQ(Lumetractl(socket_, command, via, err), 0) << err;
        command.insert(command.begin(), "--direct");
        ASSERT_EQ(Lumetractl(socket_, command, direct, err), 0) << err;
        EXPECT_EQ(via, direct) << command.back();
    }
    // The board's clock moves between the two; everything else is the same.
    ASSERT_EQ(Lumetractl(socket_, {"--json", "board", "status"}, via, err), 0) << err;
    ASSERT_EQ(Lumetractl(socket_, {"--direct", "--json", "board", "status"}, direct, err), 0) << err;
    json viaDoc = json::parse(via), directDoc = json::parse(direct);
    for (const char* moving : {"year", "day_of_year", "time", "millisecond", "microsecond"}) {
        // Indexing a missing key yields null, so a time value that lumetrad leaves out is caught
        // here and not hidden by the erase.
        EXPECT_FALSE(viaDoc[moving].is_null()) << moving;
        viaDoc.erase(moving);
        directDoc.erase(moving);
    }
    EXPECT_EQ(viaDoc, directDoc);

    // A reference change through lumetrad, shown as a direct one shows it.
    ASSERT_EQ(Lumetractl(socket_, {"board", "refs", "add", "PTP", "PTP", "7"}, via, err), 0) << err;
    ASSERT_EQ(Lumetractl(socket_, {"--direct", "board", "refs"}, direct, err), 0) << err;
    EXPECT_EQ(via, "Current Working Table :\n" + direct);
    EXPECT_NE(direct.find("| EN  | 7   | PTP  | PTP"), std::string::npos) << direct;

    // The serial module, which lumetrad holds: its board status (the time-of-day report) through it.
    ASSERT_EQ(Lumetractl(socket_, {"--serial", sim_.SerialPath(), "--json", "board", "status"}, via, err), 0) << err;
    EXPECT_FALSE(json::parse(via)["year"].is_null()) << via;
}

TEST_F(LumetradBoardTest, ChangesOfTheBoardNeedTheAdminGroupAndTheRefusalNamesIt) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client as user nobody";
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
    std::string before, err;
    ASSERT_EQ(Lumetractl(socket_, {"--direct", "board", "refs"}, before, err), 0) << err;
    const std::string out = AsUser(*nobody, [this](int fd) {
        std::string said;
        // Sent as raw requests over the socket, so it is lumetrad that has to refuse them and not
        // lumetractl.
        for (const json& op : {json{{"op", "refs_add"}, {"entry", {{"time_ref", "GPS"}, {"pps_ref", "GPS"}, {"priority", 1}}}},
                               json{{"op", "refs_remove"}, {"index", 0}}, json{{"op", "reset"}},
                               json{{"op", "update_tick"}}}) {
            json request = op;
            request["request"] = "board";
            request["module"] = board_;
            said += Ask(fd, request).dump() + "\n";
        }
        return said;
    });
    std::istringstream lines(out);
    int refusals = 0;
    for (std::string line; std::getline(lines, line); ++refusals)
        EXPECT_NE(line.find("board resets, reference changes and image updates need group lumetra-admin (or root); "
                            "nobody is not a member"),
                  std::string::npos)
            << line;
    EXPECT_EQ(refusals, 4) << out;
    std::string after;
    ASSERT_EQ(Lumetractl(socket_, {"--direct", "board", "refs"}, after, err), 0) << err;
    EXPECT_EQ(after, before);
}

TEST_F(LumetradBoardTest, AnImageUpdateStreamedThroughItReachesTheBoard) {
    const std::string fpga = WriteImage("fpga.bin", ImageBytes("1.5C", HORIX_IMAGE_FPGA, 30000));
    const std::string firmware = WriteImage("fw.bin", ImageBytes("2.2D", HORIX_IMAGE_FIRMWARE, 2500));
    std::string out, err;
    ASSERT_EQ(Lumetractl(socket_, {"--json", "board", "update", fpga, firmware}, out, err), 0) << err;
    const json doc = json::parse(out);
    EXPECT_EQ(doc["done"], true) << out;
    EXPECT_EQ(doc["fpga_version"], "1.5C");
    EXPECT_EQ(Versions(), "1.5C/2.2D");

    // A file of the wrong kind is refused in the words of a direct update, and nothing is sent.
    std::string direct;
    // The first path is for the FPGA image, and the firmware file given there fails on the kind in
    // its header.
    EXPECT_EQ(Lumetractl(socket_, {"board", "update", firmware, firmware}, out, err), 1);
    EXPECT_EQ(Lumetractl(socket_, {"--direct", "board", "update", firmware, firmware}, direct, err), 1);
    EXPECT_EQ(out, direct);
    EXPECT_NE(err.find(firmware + ": its header announces a Run-time firmware image, not a Run-time FPGA image"),
              std::string::npos) << err;
    EXPECT_EQ(Versions(), "1.5C/2.2D");
}

TEST_F(LumetradBoardTest, AnUploadWhoseClientGoesOrStopsMidWayIsCancelledOnTheBoard) {
    const std::string fpga = ImageBytes("9.9F", HORIX_IMAGE_FPGA, 30000);
    const std::string firmware = ImageBytes("9.9E", HORIX_IMAGE_FIRMWARE, 2500);
    const std::string stored = Versions();
    // update_begin gets only the first 12 and the last 8 bytes of each image; the content follows
    // through update_data, from offset 0.
    const auto announce = [](const std::string& bytes) {
        return json{{"name", "image"}, {"length", bytes.size()}, {"header", HexOf(bytes.substr(0, 12))},
                    {"trailer", HexOf(bytes.substr(bytes.size() - 8))}};
    };
    // Both ways to end run on one emulator, so the wait for Idle at the end of a pass also
    // prepares the next one.
    for (const bool goes : {true, false}) {
        SCOPED_TRACE(goes ? "the client goes" : "the client stops");
        const int fd = Connect(socket_);
        ASSERT_GE(fd, 0);
        const json request = {{"request", "board"}, {"module", board_}};
        json begin = request;
        begin.update({{"op", "update_begin"}, {"fpga", announce(fpga)}, {"firmware", announce(firmware)}});
        ASSERT_EQ(Ask(fd, begin)["reply"], "board");
        // The first part of the FPGA image only: the board gets its first blocks, then waits.
        json data = request;
        // Only 6144 of 30000 bytes are sent: the upload cannot finish, so it is still running when
        // the client goes or stops.
        data.update({{"op", "update_data"}, {"image", "fpga"}, {"offset", 0}, {"data", HexOf(fpga.substr(0, 6144))}});
        ASSERT_EQ(Ask(fd, data)["result"]["received"], 6144);
        json tick = request;
        tick.update({{"op", "update_tick"}, {"id", 2}});
        ASSERT_EQ(Ask(fd, tick)["result"]["outcome"], "running");
        tick["id"] = 3;
        tick["lumetrad"] = 1;
        // Sent without reading the answer, so this tick is still open when the client closes or
        // stops.
        ASSERT_TRUE(SendAll(fd, tick.dump() + "\n"));
        // Makes sure the board has begun the download; before that there would be nothing to
        // cancel there.
        ASSERT_TRUE(AwaitState("fpga", "1,")) << UpdateState("fpga");  // Download
        if (goes) {
            close(fd);
        } else {
            json stop = request;
            stop.update({{"op", "update_stop"}, {"id", 4}, {"lumetrad", 1}});
            ASSERT_TRUE(SendAll(fd, stop.dump() + "\n"));
            const json stopped = json::parse(ReadLine(fd), nullptr, false);
            // The first line back answers the waiting tick, id 3, and not the stop, id 4: the stop
            // ends the tick with the outcome stopped.
            EXPECT_EQ(stopped["id"], 3);
            EXPECT_EQ(stopped["result"]["outcome"], "stopped") << stopped.dump();
            EXPECT_EQ(stopped["result"]["cancelled"], true);
            EXPECT_NE(stopped["result"]["problem"].get<std::string>().find("the upload was cancelled on the board"),
                      std::string::npos);
            close(fd);
        }
        EXPECT_TRUE(AwaitState("fpga", "0,0")) << UpdateState("fpga");  // Idle: the upload was dropped
        EXPECT_EQ(Versions(), stored);
    }
}

// The server writes lines while the test thread may read them, so both methods take the mutex.
// Lines returns a copy, which stays usable after the lock is released.
class CapturedLines : public AuditSink {
public:
    void Write(const std::string& line) override {
        std::lock_guard lock(mutex_);
        lines_ += line + "\n";
    }
    std::string Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::string lines_;
};

// lumetrad's server in this process, so that its audit lines can be caught.
class InProcessLumetrad : public ::testing::Test {
protected:
    void SetUp() override {
        sim_.SetMacPassword(kPassword);
        ASSERT_TRUE(sim_.Start({"--no-pacing"}));
        // Set before the server exists, so no audit line goes missing. The sink is a plain pointer
        // to a member, so TearDown has to take it back once the server is gone.
        SetAuditSink(&audit_);
        socket_ = sim_.Dir() + "/lumetrad.sock";
        std::vector<std::unique_ptr<ModuleOwner>> owners;
        owners.push_back(std::make_unique<ModuleOwner>(ModuleName{false, 0, 0, ""},
                                                       [] { return BoardModuleConnection::Open(0, 0); },
                                                       std::chrono::milliseconds(1000)));
        server_ = std::make_unique<DaemonServer>(std::move(owners));
        // Listening starts before the thread, so a client can connect as soon as SetUp returns,
        // even if Serve has not run yet.
        ASSERT_EQ(server_->Listen(socket_), "");
        stopFd_ = eventfd(0, EFD_CLOEXEC);
        serving_ = std::thread([this] { server_->Serve(stopFd_); });
    }
    // The order matters: wake Serve, join its thread, destroy the server, then close the
    // descriptor it waited on and remove the sink. The checks on stopFd_ and joinable cover a
    // SetUp that failed before they were set; destroying a thread that is still joinable would end
    // the program.
    void TearDown() override {
        // An eventfd takes an eight-byte value, hence the 64-bit type.
        const std::uint64_t one = 1;
        if (stopFd_ >= 0) {
            EXPECT_EQ(write(stopFd_, &one, sizeof one), static_cast<ssize_t>(sizeof one));
        }
        if (serving_.joinable()) serving_.join();
        server_.reset();
        if (stopFd_ >= 0) close(stopFd_);
        SetAuditSink(nullptr);
    }

    static constexpr const char* kPassword = "Pw-8812x";
    test::SimProcess sim_;
    CapturedLines audit_;
    std::string socket_;
    std::unique_ptr<DaemonServer> server_;
    int stopFd_ = -1;
    std::thread serving_;
};

TEST_F(InProcessLumetrad, TheMacPasswordTravelsWithTheWriteAndNeverReachesTheAudit) {
    Opened opened = DaemonModuleConnection::Open(socket_, {false, 0, 0, ""}, BoardModuleConnection::Offered());
    ASSERT_TRUE(opened.connection) << opened.problem;
    ModuleConnection& c = *opened.connection;
    ModuleRecords records;
    ASSERT_TRUE(c.Read(ReadId::MacAddress, records));
    const unsigned char mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    std::memcpy(records.macAddress.mac, mac, sizeof mac);

    CopyText(records.macAddress.password, sizeof records.macAddress.password, "wrong-one");
    const Outcome refused = c.Write(WriteId::MacAddress, records);
    EXPECT_EQ(FailureText(refused).find("wrong MAC password") != std::string::npos, true) << FailureText(refused);
    CopyText(records.macAddress.password, sizeof records.macAddress.password, kPassword);
    // The message is evaluated only on failure, so the write is repeated only then, to get at its
    // reason.
    ASSERT_TRUE(c.Write(WriteId::MacAddress, records)) << FailureText(c.Write(WriteId::MacAddress, records));

    // A second connection straight to the board shows what was stored, independent of lumetrad.
    Opened direct = BoardModuleConnection::Open(0, 0);
    ASSERT_TRUE(direct.connection) << direct.problem;
    ModuleRecords after;
    ASSERT_TRUE(direct.connection->Read(ReadId::MacAddress, after));
    EXPECT_EQ(std::memcmp(after.macAddress.mac, mac, sizeof mac), 0);

    // lumetractl's set, which asks for the password on its input, through lumetrad.
    std::string out, err;
    EXPECT_EQ(test::RunProgram({LUMETRACTL_PATH, "--settle-ms", "0", "set", "ethernet", "mac_address=02:11:22:33:44:66"},
                               &out, &err, std::string(kPassword) + "\n", {"LUMETRA_SOCKET=" + socket_}),
              0)
        << err;
    ASSERT_TRUE(direct.connection->Read(ReadId::MacAddress, after));
    EXPECT_EQ(after.macAddress.mac[5], 0x66);
    direct.connection->Close();

    const std::string lines = audit_.Lines();
    // Both addresses must be found, since an empty audit would pass the two password checks that
    // follow.
    EXPECT_NE(lines.find("02:11:22:33:44:55"), std::string::npos) << lines;
    EXPECT_NE(lines.find("02:11:22:33:44:66"), std::string::npos) << lines;
    EXPECT_EQ(lines.find(kPassword), std::string::npos) << lines;
    EXPECT_EQ(lines.find("wrong-one"), std::string::npos) << lines;
}

TEST_F(InProcessLumetrad, TheBoardsAuditLinesNameTheClient) {
    // The client is told apart from lumetrad by its program's name.
    char own[16] = {};
    // prctl names the calling thread alone; the serving thread was started in SetUp and keeps its
    // name. A thread name takes at most 16 bytes with its zero, which sizes own.
    ASSERT_EQ(prctl(PR_GET_NAME, own), 0);
    ASSERT_EQ(prctl(PR_SET_NAME, "board-client"), 0);
    Opened opened = DaemonModuleConnection::Open(socket_, {false, 0, 0, ""}, BoardModuleConnection::Offered());
    ASSERT_TRUE(opened.connection) << opened.problem;
    // The cast holds because DaemonModuleConnection::Open made the object; BoardCall is reached
    // through that type.
    auto& d = static_cast<DaemonModuleConnection&>(*opened.connection);
    BoardRequest add;
    add.op = BoardOp::RefsAdd;
    ASSERT_EQ(MakeRefEntry("PTP", "PTP", "5", add.entry), std::nullopt);
    json result;
    const Outcome o = d.BoardCall(add, result);
    // Restored before the checks on o, so a failure there leaves the test program under its own
    // name.
    prctl(PR_SET_NAME, own);
    ASSERT_TRUE(o) << FailureText(o);
    const std::optional<RefTableChange> changed = RefsResultFrom(result);
    ASSERT_TRUE(changed);
    EXPECT_TRUE(changed->change);
    const std::string lines = audit_.Lines();
    EXPECT_NE(lines.find("program=\"board-client\""), std::string::npos) << lines;
    EXPECT_NE(lines.find("reference added"), std::string::npos) << lines;
}

}  // namespace
}  // namespace lumetra::lumetrad
