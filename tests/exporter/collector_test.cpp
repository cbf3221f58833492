// SPDX-License-Identifier: MIT
// Metric families built from snapshots, as the text exposition shows them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <prometheus/text_serializer.h>
#include <unistd.h>

#include "event_counter.h"
#include "metric_catalog.h"
#include "metrics_collector.h"
#include "process_stats.h"

using namespace lumetra::exporter;

namespace {

// Checks the path from hand-filled snapshots through BuildFamilies to the Prometheus text format,
// and the sources beside it: process statistics, event counting and the baseline that hides jumps
// after an outage. Text() serialises the families of a set of targets and Has() looks for whole
// lines in the result. UpBoard() is the shared fixture that several tests take as it is or alter,
// so a change to its values reaches all of those.
std::string Text(const std::vector<TargetSnapshot>& targets) {
    return prometheus::TextSerializer().Serialize(BuildFamilies(targets, "9.8.7"));
}

bool Has(const std::string& text, const std::string& line) {
    // The newlines on both sides force a whole-line match, so "horix_boards 1" is not found in
    // "horix_boards 16". Samples follow the comment rows of their family, so one is never the
    // first line of the text.
    return text.find("\n" + line + "\n") != std::string::npos;
}

TargetSnapshot UpBoard() {
    TargetSnapshot s;
    s.id = "3";
    s.up = true;
    // The zero entry matters: a call that has not failed is still served, with the value 0.
    s.readErrors = {{"HORIX_open", 0}, {"HORIX_SS_getSync", 2}};
    s.synchronized = 1;
    s.holdover = 0;
    s.freeRun = 0;
    s.uptimeSeconds = 4242;
    HORIX_SS_RefObj ref{};
    // Four bytes are the three letters and their ending zero.
    std::memcpy(ref.timeRef, "PTP", 4);
    std::memcpy(ref.ppsRef, "GPS", 4);
    s.reference = ref;
    s.timeOffsetSeconds = -0.25;
    s.images = {{"firmware", "2.10"}, {"fpga", "1.07"}};
    // Each slot holds its own index, so a mix-up of event names shows as a wrong number: slot 0 is
    // time_reference, 2 is sync and 4 is holdover_entry.
    s.events = std::array<std::uint64_t, 5>{0, 1, 2, 3, 4};
    s.via = "direct";
    PtpInstanceValues v;
    v.instance = 1;
    // The last member feeds horix_ptp_link_up: 0 here gives 0, and the 1 in the serial test gives
    // 1.
    v.portState = HORIX_PTR_PortStateObj{1, 1, HORIX_PORT_STATE_MASTER, 0};
    // The eight identity bytes come out as hex pairs joined by colons, while the accuracy 0x21
    // comes out in decimal, as 33.
    HORIX_PTR_GmPropObj gm{{0x00, 0x1b, 0x19, 0xff, 0xfe, 0x00, 0x00, 0x0a}, 13, 0x21, 0x4e5d, 128, 127};
    v.grandmaster = gm;
    v.quality = HORIX_PTR_ClkQualityObj{248, 0xFE, 0xFFFF};
    HORIX_PTR_UnitSettingsObj unit{};
    unit.domainNumber = 24;
    v.unit = unit;
    HORIX_PTR_TimePropObj props{};
    props.currentUtcOffset = 37;
    props.timeTraceable = 1;
    props.frequencyTraceable = 0;
    v.timeProperties = props;
    s.instances.push_back(v);
    // 0.002 s is first counted under the bound 0.0025 and 0.02 s under 0.025, while 30 s is
    // counted only under +Inf. The running counts are therefore 1, 2 and 3.
    s.duration.Observe(0.002);
    s.duration.Observe(0.02);
    s.duration.Observe(30);
    return s;
}

}  // namespace

// The port state is served as one series per state, 1 for the current state and 0 for the others,
// which is why MASTER, SLAVE and INITIALIZING are all looked for.
TEST(Collector, BoardValuesAsNumbersAndLabels) {
    const std::string text = Text({UpBoard()});
    const char* lines[] = {
        "horix_build_info{version=\"9.8.7\"} 1",
        "horix_up{board=\"3\"} 1",
        "horix_read_errors_total{board=\"3\",call=\"HORIX_SS_getSync\"} 2",
        "horix_read_errors_total{board=\"3\",call=\"HORIX_open\"} 0",
        "horix_board_synchronized{board=\"3\"} 1",
        "horix_board_holdover{board=\"3\"} 0",
        "horix_board_freerun{board=\"3\"} 0",
        "horix_board_reference_info{board=\"3\",time=\"PTP\",pps=\"GPS\"} 1",
        "horix_board_time_offset_seconds{board=\"3\"} -0.25",
        "horix_board_uptime_seconds{board=\"3\"} 4242",
        "horix_board_events_total{board=\"3\",event=\"time_reference\"} 0",
        "horix_board_events_total{board=\"3\",event=\"holdover_entry\"} 4",
        "horix_board_image_info{board=\"3\",image=\"firmware\",version=\"2.10\"} 1",
        "horix_board_image_info{board=\"3\",image=\"fpga\",version=\"1.07\"} 1",
        "horix_ptp_port_state{board=\"3\",ptp_instance=\"1\",state=\"MASTER\"} 1",
        "horix_ptp_port_state{board=\"3\",ptp_instance=\"1\",state=\"SLAVE\"} 0",
        "horix_ptp_port_state{board=\"3\",ptp_instance=\"1\",state=\"INITIALIZING\"} 0",
        "horix_ptp_link_up{board=\"3\",ptp_instance=\"1\"} 0",
        "horix_ptp_grandmaster_info{board=\"3\",ptp_instance=\"1\",identity=\"00:1b:19:ff:fe:00:00:0a\"} 1",
        "horix_ptp_grandmaster_clock_class{board=\"3\",ptp_instance=\"1\"} 13",
        "horix_ptp_grandmaster_clock_accuracy{board=\"3\",ptp_instance=\"1\"} 33",
        "horix_ptp_grandmaster_priority1{board=\"3\",ptp_instance=\"1\"} 128",
        "horix_ptp_grandmaster_priority2{board=\"3\",ptp_instance=\"1\"} 127",
        "horix_ptp_clock_class{board=\"3\",ptp_instance=\"1\"} 248",
        "horix_ptp_domain_number{board=\"3\",ptp_instance=\"1\"} 24",
        "horix_ptp_utc_offset_seconds{board=\"3\",ptp_instance=\"1\"} 37",
        "horix_ptp_time_traceable{board=\"3\",ptp_instance=\"1\"} 1",
        "horix_ptp_frequency_traceable{board=\"3\",ptp_instance=\"1\"} 0",
        // Histogram buckets are cumulative; 30 s lies past the last bound.
        "horix_read_duration_seconds_bucket{board=\"3\",le=\"0.001\"} 0",
        "horix_read_duration_seconds_bucket{board=\"3\",le=\"0.0025\"} 1",
        "horix_read_duration_seconds_bucket{board=\"3\",le=\"0.025\"} 2",
        "horix_read_duration_seconds_bucket{board=\"3\",le=\"10\"} 2",
        "horix_read_duration_seconds_bucket{board=\"3\",le=\"+Inf\"} 3",
        "horix_read_duration_seconds_count{board=\"3\"} 3",
        "horix_connection_info{board=\"3\",via=\"direct\"} 1",
    };
    for (const char* line : lines) EXPECT_TRUE(Has(text, line)) << line << "\nin\n" << text;
    // The fixture leaves clockProperties unset, the part the serial test fills in to get this
    // metric.
    EXPECT_EQ(text.find("horix_ptp_steps_removed"), std::string::npos) << "serial-only metrics on a board";
}

TEST(Collector, DownTargetKeepsCountersButNoValues) {
    TargetSnapshot s = UpBoard();
    s.up = false;  // a cycle that lost the board keeps the counters and drops its values
    // Clearing must spare the read errors, the event totals and the durations: a counter that
    // vanished or fell back to zero with each outage would spoil rates computed over it.
    s.ClearValues();
    const std::string text = Text({s});
    EXPECT_TRUE(Has(text, "horix_up{board=\"3\"} 0"));
    EXPECT_TRUE(Has(text, "horix_read_errors_total{board=\"3\",call=\"HORIX_SS_getSync\"} 2"));
    EXPECT_TRUE(Has(text, "horix_board_events_total{board=\"3\",event=\"sync\"} 2"));
    EXPECT_TRUE(Has(text, "horix_read_duration_seconds_count{board=\"3\"} 3"));
    // Searching for the bare name also proves that no HELP or TYPE row is left behind for a family
    // without samples.
    for (const char* gone : {"horix_board_synchronized", "horix_board_reference_info", "horix_ptp_port_state",
                             "horix_board_image_info", "horix_board_time_offset_seconds"})
        EXPECT_EQ(text.find(gone), std::string::npos) << gone;
}

TEST(Collector, SerialModuleByPortWithOffsetsInSeconds) {
    TargetSnapshot s;
    s.kind = TargetSnapshot::Kind::Serial;
    s.id = "/dev/ttyS1";
    s.up = true;
    s.via = "lumetrad";
    PtpInstanceValues v;
    v.portState = HORIX_PTR_PortStateObj{1, 1, 42, 1};  // a code outside the known states
    // Both times are given in nanoseconds: -1500 becomes -1.5e-06 s and 2500000 becomes 0.0025 s.
    // The 3 is a plain count and is not scaled.
    v.clockProperties = HORIX_PTR_ClockPropObj{3, -1500, 2500000};
    s.instances.push_back(v);
    const std::string text = Text({s});
    EXPECT_TRUE(Has(text, "horix_up{port=\"/dev/ttyS1\"} 1"));
    EXPECT_TRUE(Has(text, "horix_ptp_steps_removed{port=\"/dev/ttyS1\"} 3"));
    EXPECT_TRUE(Has(text, "horix_ptp_offset_from_master_seconds{port=\"/dev/ttyS1\"} -1.5e-06"));
    EXPECT_TRUE(Has(text, "horix_ptp_mean_path_delay_seconds{port=\"/dev/ttyS1\"} 0.0025"));
    EXPECT_TRUE(Has(text, "horix_ptp_link_up{port=\"/dev/ttyS1\"} 1"));
    EXPECT_TRUE(Has(text, "horix_connection_info{port=\"/dev/ttyS1\",via=\"lumetrad\"} 1"));
    EXPECT_EQ(text.find("state=\"SLAVE\"} 1"), std::string::npos);
    // Comment rows separate the families, so this pattern can match only between two port state
    // samples, where it would mean that the unknown code 42 had set a known state to 1.
    EXPECT_EQ(text.find("} 1\nhorix_ptp_port_state"), std::string::npos);
    // A serial module is named by its port label alone, so no series in this text may carry a
    // board label.
    EXPECT_EQ(text.find("board="), std::string::npos);
}

TEST(Collector, EveryFamilyIsInTheCatalogAndTyped) {
    TargetSnapshot serial;
    serial.kind = TargetSnapshot::Kind::Serial;
    serial.id = "ttyS0";
    serial.up = true;
    // Each optional part gets a zeroed object, since being present is enough for its families to
    // be built; the values play no part in this test.
    serial.instances.push_back({0, HORIX_PTR_PortStateObj{}, HORIX_PTR_GmPropObj{}, HORIX_PTR_ClkQualityObj{},
                                HORIX_PTR_UnitSettingsObj{}, HORIX_PTR_TimePropObj{}, HORIX_PTR_ClockPropObj{}});
    // A board, a serial module, the fleet status and the process statistics are all needed
    // together, as each brings families the others do not.
    const auto families =
        BuildFamilies({UpBoard(), serial}, "1", FleetStatus{2, true}, ProcessStats{1.5, 2e6, 3e7, 9, 1024, 1.7e9});
    // Equal sizes, together with the lookup of each name below, show that the catalog and the
    // served families cover each other, as long as no name occurs twice.
    EXPECT_EQ(families.size(), MetricCatalog().size()) << "a catalog entry is never served";
    for (const auto& f : families) {
        const MetricInfo* info = FindMetric(f.name);
        // Must be an ASSERT, since info is dereferenced on the next line.
        ASSERT_NE(info, nullptr) << f.name;
        EXPECT_EQ(info->type, f.type) << f.name;
        EXPECT_FALSE(f.help.empty()) << f.name;
        // Checked both ways: a counter must end in _total, and nothing else may.
        const bool counter = f.name.ends_with("_total");
        EXPECT_EQ(counter, f.type == prometheus::MetricType::Counter) << f.name;
    }
}

namespace {

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the text is on disk before a
    // reader opens the file.
    std::ofstream(path) << text;
}

}  // namespace

// A process directory written by hand: a command name with spaces and parentheses, a soft
// descriptor limit below the hard one, three descriptors.
TEST(ProcessMetrics, ReadFromTheProcessDirectory) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("exporter-proc-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "self" / "fd");
    // Taken from the system because the times in stat are in clock ticks and the resident size is
    // in pages; fixed numbers would tie the test to one configuration.
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    const double page = static_cast<double>(::sysconf(_SC_PAGESIZE));
    // Fields can be counted only from the last closing parenthesis, as the name itself holds
    // spaces and a ")". At 100 ticks a second the user and system times are 300 and 50, which
    // makes 3.5 s of CPU time.
    WriteFile(dir / "self" / "stat",
              "4242 (lumetra (x) exp) S 1 4242 4242 0 -1 4194560 2000 0 0 0 " +
                  std::to_string(static_cast<int>(3 * tick)) + " " + std::to_string(static_cast<int>(tick / 2)) +
                  " 0 0 20 0 7 0 " + std::to_string(static_cast<int>(100 * tick)) +
                  " 123456789 2500 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 1 0 0 0 0 0\n");
    WriteFile(dir / "self" / "limits",
              "Limit                     Soft Limit           Hard Limit           Units     \n"
              "Max cpu time              unlimited            unlimited            seconds   \n"
              "Max open files            2048                 524288               files     \n");
    // The gap up to 7 shows that entries are counted: the highest number would give 7 or 8, not 3.
    for (const char* fd : {"0", "1", "7"}) WriteFile(dir / "self" / "fd" / fd, "");
    WriteFile(dir / "stat", "cpu  1 2 3 4\nbtime 1700000000\nprocesses 9\n");

    const ProcessStats p = ReadProcessStats((dir / "self").string(), (dir / "stat").string());
    EXPECT_EQ(p.cpuSeconds, 3.5);
    // The start is stored as time since boot, so it is added to btime: 1700000000 + 100.
    EXPECT_EQ(p.startTimeSeconds, 1700000100.0);
    EXPECT_EQ(p.virtualBytes, 123456789.0);
    EXPECT_EQ(p.residentBytes, 2500 * page);
    EXPECT_EQ(p.maxFds, 2048.0);
    EXPECT_EQ(p.openFds, 3.0);
    // With no targets at all, the process families are still served.
    const std::string text = prometheus::TextSerializer().Serialize(BuildFamilies({}, "1", {}, p));
    EXPECT_TRUE(Has(text, "process_open_fds 3"));
    EXPECT_TRUE(Has(text, "process_start_time_seconds 1700000100"));
    EXPECT_NE(text.find("# TYPE process_cpu_seconds_total counter"), std::string::npos);

    // What cannot be read is left out; the rest is served.
    WriteFile(dir / "self" / "limits", "Max open files            unlimited            unlimited            files\n");
    // The start time needs both stat files and the CPU and memory figures need the process's own,
    // so these removals empty all of them; the descriptor directory stays readable.
    fs::remove(dir / "stat");
    fs::remove(dir / "self" / "stat");
    const ProcessStats partial = ReadProcessStats((dir / "self").string(), (dir / "stat").string());
    // An unlimited soft limit has no number to serve, so the value stays empty and its family is
    // left out below.
    EXPECT_FALSE(partial.maxFds);
    EXPECT_FALSE(partial.startTimeSeconds);
    EXPECT_FALSE(partial.cpuSeconds);
    EXPECT_FALSE(partial.residentBytes);
    EXPECT_EQ(partial.openFds, 3.0);
    const std::string partialText = prometheus::TextSerializer().Serialize(BuildFamilies({}, "1", {}, partial));
    EXPECT_EQ(partialText.find("process_max_fds"), std::string::npos);
    EXPECT_TRUE(Has(partialText, "process_open_fds 3"));
    fs::remove_all(dir);
}

TEST(ProcessMetrics, OfThisProcess) {
    const ProcessStats before = ReadProcessStats();
    // Stays open until the second reading is done, which is what raises the count by exactly one.
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const ProcessStats after = ReadProcessStats();
    ::close(fd);
    ASSERT_TRUE(before.openFds && after.openFds);
    // A descriptor the reader itself holds while listing would be in both counts and so cancel
    // out.
    EXPECT_EQ(*after.openFds, *before.openFds + 1);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_EQ(after.maxFds, static_cast<double>(limit.rlim_cur));
    ASSERT_TRUE(after.startTimeSeconds && after.cpuSeconds && after.residentBytes && after.virtualBytes);
    // The second of slack covers rounding, as the boot time is known only in whole seconds.
    EXPECT_LE(*after.startTimeSeconds, static_cast<double>(std::time(nullptr)) + 1);
    // Tells seconds since 1970 from seconds since boot, which would be far smaller.
    EXPECT_GT(*after.startTimeSeconds, 1e9);
    EXPECT_GE(*after.cpuSeconds, 0);
    EXPECT_GT(*after.residentBytes, 0);
    EXPECT_GE(*after.virtualBytes, *after.residentBytes);
}

TEST(EventCounter, EachMovedStampCountsOnce) {
    EventCounter counter;
    // Before the first update there are no totals, which is not the same as totals of zero.
    EXPECT_FALSE(counter.Totals().has_value());
    EventCounter::Stamps stamps{};
    for (auto& s : stamps) s = {2024, 100, 1, 2, 3, 0};
    counter.Update(stamps);  // baseline: nothing counted
    EXPECT_EQ(*counter.Totals(), (EventCounter::Counts{0, 0, 0, 0, 0}));
    stamps[2].second = 4;        // sync moved
    stamps[4].subSecond = 1;     // holdover entry moved by a microsecond
    counter.Update(stamps);
    // Stamps are compared with those of the last update, not with the first ones; otherwise this
    // repeat would count both moves again.
    counter.Update(stamps);      // nothing moved: nothing more
    EXPECT_EQ(*counter.Totals(), (EventCounter::Counts{0, 0, 1, 0, 1}));
    // A change in any one part of the stamp is a move, so the year alone takes sync from 1 to 2.
    stamps[2].year = 2025;
    counter.Update(stamps);
    EXPECT_EQ(*counter.Totals(), (EventCounter::Counts{0, 0, 2, 0, 1}));
}

TEST(Collector, FleetGaugesSayWhatTheDeviceDirHolds) {
    EXPECT_EQ(Text({}).find("horix_boards"), std::string::npos) << "unknown before the first look";
    const struct {
        // The first two cases both have no boards; only the second gauge tells a directory that
        // could not be read from an empty one.
        FleetStatus fleet;
        const char* boards;
        const char* dirOk;
    } cases[] = {
        {{0, false}, "horix_boards 0", "horix_exporter_device_dir_ok 0"},
        {{0, true}, "horix_boards 0", "horix_exporter_device_dir_ok 1"},
        {{16, true}, "horix_boards 16", "horix_exporter_device_dir_ok 1"},
    };
    for (const auto& c : cases) {
        const std::string text = prometheus::TextSerializer().Serialize(BuildFamilies({}, "1", c.fleet));
        EXPECT_TRUE(Has(text, c.boards)) << text;
        EXPECT_TRUE(Has(text, c.dirOk)) << text;
        EXPECT_TRUE(Has(text, "horix_build_info{version=\"1\"} 1")) << text;
    }
}

// Bytes a board may hold in its text fields, none of them UTF-8 (or hostile to the format).
TargetSnapshot HostileBoard() {
    TargetSnapshot s = UpBoard();
    // An id other than UpBoard()'s, because the promtool test serves both boards at once and equal
    // labels would make duplicate series.
    s.id = "7";
    HORIX_SS_RefObj ref{};
    std::memcpy(ref.timeRef, "Z\xfcr", 4);     // Latin-1 "Zur" with u-umlaut
    std::memcpy(ref.ppsRef, "\xc3\x28\"\\", 4);  // a broken sequence, a quote, a backslash
    s.reference = ref;
    // Two bytes that can never occur in UTF-8 before a newline, and a three-byte sequence cut off
    // after its second byte.
    s.images = {{"firmware", "\xff\xfe\n"}, {"fpga", "\xe2\x82"}};
    return s;
}

TEST(Collector, LabelsFromBoardTextsAreValidUtf8) {
    TargetSnapshot serial;
    serial.kind = TargetSnapshot::Kind::Serial;
    serial.id = "/dev/tty\xe9";  // a port name is bytes too
    serial.up = true;
    const std::string text = Text({HostileBoard(), serial});
    // The byte fc becomes U+FFFD, written ef bf bd. After the broken c3 the "(" survives, since
    // only the bad byte is replaced, and the quote and the backslash are then escaped.
    EXPECT_TRUE(Has(text, "horix_board_reference_info{board=\"7\",time=\"Z\xef\xbf\xbdr\",pps=\"\xef\xbf\xbd(\\\"\\\\\"} 1"))
        << text;
    // Each bad byte gets its own replacement character, and the newline is written as a backslash
    // and n so that the sample stays on one line.
    EXPECT_TRUE(Has(text, "horix_board_image_info{board=\"7\",image=\"firmware\",version=\"\xef\xbf\xbd\xef\xbf\xbd\\n\"} 1"))
        << text;
    EXPECT_TRUE(Has(text, "horix_up{port=\"/dev/tty\xef\xbf\xbd\"} 1")) << text;
}

// Debian's promtool reads the exposition as Prometheus would and finds nothing wrong.
TEST(Collector, PromtoolFindsHostileTextsClean) {
    const std::string path = ::testing::TempDir() + "exporter-hostile-" + std::to_string(::getpid()) + ".prom";
    std::ofstream(path) << Text({HostileBoard(), UpBoard()});
    // Standard error is joined to the pipe so that promtool's complaints land in the failure
    // message.
    const std::string command = std::string(PROMTOOL_PATH) + " check metrics < " + path + " 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    // The output has been read to its end by now, so the tool cannot be stuck on a full pipe while
    // pclose() waits for it.
    const int status = ::pclose(p);
    std::remove(path.c_str());
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
}

TEST(EventBaseline, ReconnectTakesANewBaseline) {
    using C = EventBaseline::Counts;
    EventBaseline b;
    EXPECT_FALSE(b.Apply(std::nullopt, true).has_value()) << "no baseline yet";
    // The first totals to arrive set the baseline; from here on the result is the reader's totals
    // less what is hidden.
    EXPECT_EQ(*b.Apply(C{0, 0, 0, 0, 0}, true), (C{0, 0, 0, 0, 0}));
    EXPECT_EQ(*b.Apply(C{0, 0, 1, 0, 0}, true), (C{0, 0, 1, 0, 0})) << "an event while connected counts";
    // The board goes away (the reader's totals stay as they were) and comes back reset: every
    // stamp moved once, which the reader counts and the served totals must not show.
    EXPECT_EQ(*b.Apply(C{0, 0, 1, 0, 0}, false), (C{0, 0, 1, 0, 0}));
    EXPECT_EQ(*b.Apply(C{0, 0, 1, 0, 0}, false), (C{0, 0, 1, 0, 0}));
    // The jump since the last totals, one in each slot, is added to what is hidden: {1,1,2,1,1}
    // less {1,1,1,1,1} leaves {0,0,1,0,0}.
    EXPECT_EQ(*b.Apply(C{1, 1, 2, 1, 1}, true), (C{0, 0, 1, 0, 0}));
    // Later events count again, from there.
    EXPECT_EQ(*b.Apply(C{1, 1, 3, 2, 1}, true), (C{0, 0, 2, 1, 0}));
    // A second outage adds to what is hidden.
    EXPECT_EQ(*b.Apply(C{1, 1, 3, 2, 1}, false), (C{0, 0, 2, 1, 0}));
    // Another one per slot makes two hidden in each: {2,2,4,3,2} less {2,2,2,2,2} leaves
    // {0,0,2,1,0}, so the served totals neither jump nor fall.
    EXPECT_EQ(*b.Apply(C{2, 2, 4, 3, 2}, true), (C{0, 0, 2, 1, 0}));
}
