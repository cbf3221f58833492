// SPDX-License-Identifier: MIT
// Channel life cycle, the GET exchange and the input path shared by Drain and the reply wait.
#include "module_channel.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "line_framing.h"
#include "reply_parser.h"

namespace lumetra {

namespace {

// A GET gives up 21 polls of 100 ms after it began: three attempts of 700 ms each.
constexpr lumetra::Clock::Ms kPollPeriod{100};
constexpr lumetra::Clock::Ms kReplyWait = 21 * kPollPeriod;
constexpr int kGetAttempts = 3;
constexpr lumetra::Clock::Ms kAttemptWait = kReplyWait / kGetAttempts;
// A command's answer comes within a few line times; a module that says nothing has not
// confirmed it.
constexpr lumetra::Clock::Ms kCommandWait{2000};
// A SET's answer; a module that never confirms costs this.
constexpr lumetra::Clock::Ms kSetWait{1000};
constexpr std::size_t kPortNameMax = 254;
// A bad line whose word names no reply: every wait takes it for its own.
constexpr std::uint32_t kAnyReply = ~std::uint32_t{0};

std::atomic<bool> acceptBadChecksums{false};

// The text before the last ";" when the line ends in ";" and two hexadecimal digits.
bool SplitChecksum(std::string_view line, std::string_view* body) {
    const std::size_t semi = line.rfind(';');
    if (semi == std::string_view::npos || line.size() - semi != 3) return false;
    for (char c : line.substr(semi + 1)) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
    }
    *body = line.substr(0, semi);
    return true;
}

}  // namespace

void AcceptBadChecksumsByDefault(bool accept) { acceptBadChecksums.store(accept); }

bool BadChecksumsAcceptedByDefault() {
    if (acceptBadChecksums.load()) return true;
    const char* env = std::getenv("LUMETRA_ACCEPT_BAD_CHECKSUM");
    return env != nullptr && std::strcmp(env, "1") == 0;
}

ModuleChannel::ModuleChannel(lumetra::Clock& clock, lumetra::Notifier& notifier)
    : clock_(clock), notifier_(notifier) {}

ModuleChannel::ModuleChannel(lumetra::Notifier& notifier) : ModuleChannel(lumetra::SystemClock(), notifier) {}

ModuleChannel::~ModuleChannel() { FreeLink(); }

void ModuleChannel::Init() {
    FreeLink();
    portName_.clear();
    areas_ = ChannelAreas{};
    replyBits_ = 0;
    rx_.Clear();
}

void ModuleChannel::SetPortName(std::string_view name) {
    portName_.assign(name.substr(0, kPortNameMax));
}

bool ModuleChannel::OpenLink() {
    if (!link_) link_ = std::make_unique<SerialLink>(clock_);
    const bool open = link_->Open(portName_);
    if (!open) notifier_.Notify("Error to open COM port.", lumetra::NoticeIcon::None);
    rx_.Clear();
    return open;
}

void ModuleChannel::AdoptLink(std::unique_ptr<SerialLink> link) {
    FreeLink();
    link_ = std::move(link);
    rx_.Clear();
}

void ModuleChannel::FreeLink() {
    if (!link_) return;
    link_->Close();
    link_.reset();
}

std::string ModuleChannel::FrameCommand(std::string_view line) { return lumetra::FrameLine(line); }

bool ModuleChannel::ReopenIfLost() {
    if (!link_) return false;
    if (!link_->IsOpen() && link_->Lost() && link_->Open(portName_)) rx_.Clear();
    return link_->IsOpen();
}

int ModuleChannel::SendCommand(std::string_view line) {
    if (!ReopenIfLost()) return ChannelStatus::kLinkDown;
    const std::string framed = FrameCommand(line);
    const int size = static_cast<int>(framed.size());
    return link_->Write(framed.data(), size) == size ? ChannelStatus::kOk : ChannelStatus::kLinkDown;
}

void ModuleChannel::Fail(std::uint32_t bits, int status) {
    failedBits_ |= bits;
    // Only a line about the reply awaited says why that reply failed.
    if ((bits & awaited_) != 0) failure_ = status;
}

void ModuleChannel::ParseReply(char* line) {
    if (line == nullptr) return;
    const std::string_view received(line);
    std::string_view body;
    if (!lumetra::CheckFramedLine(received, &body)) {
        ++badChecksumLines_;
        const bool framed = SplitChecksum(received, &body);
        if (!framed || !acceptBadChecksums_) {
            // Not one value of it can be trusted, its word included: the wait for the reply it
            // names ends (and asks again), and so does every wait when it names none.
            const std::string_view word = received.substr(0, received.find_first_of(",;"));
            std::uint32_t bits = ReplyBitOf(word);
            if (!pendingSet_.empty() && word == pendingSet_) bits |= ReplyBits::kSetAnswer;
            Fail(bits != 0 ? bits : kAnyReply, ChannelStatus::kBadChecksum);
            return;
        }
    }
    line[body.size()] = '\0';
    if (!pendingSet_.empty()) {
        const lumetra::SetAnswer answer = lumetra::ReadSetAnswer(body, pendingSet_);
        if (answer != lumetra::SetAnswer::None) {
            setRefused_ = answer == lumetra::SetAnswer::Refused;
            replyBits_ |= ReplyBits::kSetAnswer;
            pendingSet_.clear();
        }
    }
    Rejection why;
    const std::uint32_t bit = lumetra::ParseReplyLine(line, areas_, &why);
    replyBits_ |= bit;
    if (bit == 0 && why.bit != 0) {
        ++invalidValueLines_;
        // While a GET waits, the rejection kept is the one of its own reply.
        const std::uint32_t refused = why.bit;
        if (awaited_ == 0 || (refused & awaited_) != 0) rejection_ = std::move(why);
        Fail(refused, ChannelStatus::kInvalidValue);
    }
}

int ModuleChannel::SendAndAwaitAnswer(std::string_view word, const std::string& line, lumetra::Clock::Ms bound) {
    replyBits_ &= ~ReplyBits::kSetAnswer;
    failedBits_ &= ~ReplyBits::kSetAnswer;
    pendingSet_.assign(word);
    setRefused_ = false;
    int rc = SendCommand(line);
    if (rc == ChannelStatus::kOk) {
        if (WaitForBits(ReplyBits::kSetAnswer, bound, ReplyBits::kSetAnswer)) {
            rc = setRefused_ ? ChannelStatus::kNak : ChannelStatus::kOk;
        } else if (link_ && link_->Lost()) {
            rc = ChannelStatus::kLinkDown;
        } else {
            rc = (failedBits_ & ReplyBits::kSetAnswer) != 0 ? ChannelStatus::kBadChecksum : ChannelStatus::kNoReply;
        }
    }
    pendingSet_.clear();
    return rc;
}

int ModuleChannel::SendSet(std::string_view word, const std::string& line) {
    const int rc = SendAndAwaitAnswer(word, line, kSetWait);
    // No answer, or one too damaged to read, is taken as consent: the caller reads the values
    // back, and a SET is never sent twice on a guess.
    return rc == ChannelStatus::kNoReply || rc == ChannelStatus::kBadChecksum ? ChannelStatus::kOk : rc;
}

int ModuleChannel::Command(std::string_view word, const std::string& line) {
    const int rc = SendAndAwaitAnswer(word, line, kCommandWait);
    return rc == ChannelStatus::kNak ? ChannelStatus::kCommandNak : rc;
}

std::size_t ModuleChannel::TakeInput() {
    std::size_t got = 0;
    if (IsLinkOpen()) {
        const int queued = link_->QueuedInput();
        if (queued <= 0) {
            // Nothing queued: let the link see whether the port hung up.
            char probe;
            link_->Read(&probe, 1);
        } else {
            // Read only what fits: the rest stays queued for the next pass.
            std::span<char> room = rx_.Space(static_cast<std::size_t>(queued));
            if (!room.empty()) {
                const int n = link_->Read(room.data(), static_cast<int>(room.size()));
                got = n > 0 ? static_cast<std::size_t>(n) : 0;
                rx_.Commit(got);
            }
        }
    }
    rx_.Scan([this](char* line) { ParseReply(line); });
    return got;
}

void ModuleChannel::Drain() { TakeInput(); }

bool ModuleChannel::WaitForReplies(std::uint32_t mask) { return WaitForBits(mask, kReplyWait); }

bool ModuleChannel::WaitForTodReport(lumetra::Clock::Ms bound) {
    replyBits_ &= ~ReplyBits::kTod;
    if (!ReopenIfLost()) return false;
    return WaitForBits(ReplyBits::kTod, bound);
}

bool ModuleChannel::WaitForBits(std::uint32_t mask, lumetra::Clock::Ms bound, std::uint32_t stopOn) {
    if ((replyBits_ & mask) == mask) return true;
    const auto deadline = clock_.Now() + bound;
    for (;;) {
        // A port that failed sends nothing more: no use waiting out the bound.
        if (link_ && link_->Lost()) return false;
        if ((failedBits_ & stopOn) != 0) return false;
        const auto now = clock_.Now();
        if (now >= deadline || clock_.RanOut()) return false;
        const auto left = std::chrono::ceil<lumetra::Clock::Ms>(deadline - now);
        const int fd = IsLinkOpen() ? link_->Fd() : -1;
        // What is already queued is taken at once; otherwise wake as soon as bytes arrive
        // instead of sleeping a whole poll period blindly.
        const bool queued = IsLinkOpen() && link_->QueuedInput() > 0;
        const bool readable = queued || clock_.WaitReadable(fd, left);
        const std::size_t got = TakeInput();
        if ((replyBits_ & mask) == mask) return true;
        if (readable && got == 0) {
            // Readable yet nothing to read (a hung-up peer): fall back to plain polls, never spin.
            clock_.SleepFor(std::min(kPollPeriod, std::chrono::ceil<lumetra::Clock::Ms>(deadline - clock_.Now())));
        }
    }
}

int ModuleChannel::Get(std::string_view line, std::uint32_t bit) {
    replyBits_ = 0;
    failedBits_ = 0;
    if (!ReopenIfLost()) return link_ ? ChannelStatus::kLinkDown : (WaitForReplies(bit) ? 0 : 1);
    awaited_ = bit;
    const int rc = Ask(FrameCommand(line), bit);
    awaited_ = 0;
    return rc;
}

int ModuleChannel::Ask(const std::string& framed, std::uint32_t bit) {
    // The whole exchange keeps the bound of one wait; each attempt has its share of it, and a
    // bad reply asks again at once.
    const auto deadline = clock_.Now() + kReplyWait;
    int problem = ChannelStatus::kNoReply;
    for (int attempt = 0; attempt < kGetAttempts; ++attempt) {
        const auto now = clock_.Now();
        if (attempt > 0 && (now >= deadline || clock_.RanOut())) break;
        replyBits_ &= ~bit;
        failedBits_ = 0;
        const int size = static_cast<int>(framed.size());
        if (link_->Write(framed.data(), size) != size) return ChannelStatus::kLinkDown;
        const auto left = std::chrono::ceil<lumetra::Clock::Ms>(deadline - now);
        const auto share = attempt + 1 == kGetAttempts ? left : std::min(kAttemptWait, left);
        if (WaitForBits(bit, share, bit)) return ChannelStatus::kOk;
        if (link_->Lost()) return ChannelStatus::kLinkDown;
        if ((failedBits_ & bit) != 0) problem = failure_;
    }
    return problem;
}

int ModuleChannel::GetVersion(HORIX_PTR_ModuleInfoObj* out) {
    const int rc = Get("version,GET", ReplyBits::kVersion);
    if (out) *out = areas_.moduleInfo;
    return rc;
}

int ModuleChannel::GetMacAddr(HORIX_PTR_MacAddrObj* out) {
    const int rc = Get("mac_addr,GET", ReplyBits::kMacAddr);
    if (out) {
        static_assert(sizeof areas_.mac == sizeof out->mac + sizeof out->reserved);
        std::memcpy(out->mac, areas_.mac, sizeof out->mac);
        std::memcpy(out->reserved, areas_.mac + sizeof out->mac, sizeof out->reserved);
    }
    return rc;
}

int ModuleChannel::GetEthernetItf(HORIX_PTR_EthernetItfObj* out) {
    const int rc = Get("ethernet_itf,GET", ReplyBits::kEthernetItf);
    if (out) *out = areas_.ethernet;
    return rc;
}

int ModuleChannel::GetClockSettings(HORIX_PTR_ClockSettingsObj* out) {
    const int rc = Get("ptp_clock_settings,GET", ReplyBits::kClockSettings);
    if (out) *out = areas_.clockSettings;
    return rc;
}

int ModuleChannel::GetUnitSettings(HORIX_PTR_UnitSettingsObj* out) {
    const int rc = Get("ptp_unit_settings,GET", ReplyBits::kUnitSettings);
    if (out) *out = areas_.unitSettings;
    return rc;
}

int ModuleChannel::GetPortState(HORIX_PTR_PortStateObj* out) {
    const int rc = Get("ptp_port_state,GET,1", ReplyBits::kPortState);
    if (out) *out = areas_.portState;
    return rc;
}

int ModuleChannel::GetPortSettings(HORIX_PTR_PortSettingsObj* out) {
    const int rc = Get("ptp_port_settings,GET,1", ReplyBits::kPortSettings);
    if (out) *out = areas_.portSettings;
    return rc;
}

int ModuleChannel::GetClockQuality(HORIX_PTR_ClkQualityObj* out) {
    const int rc = Get("clock_quality,GET", ReplyBits::kClockQuality);
    if (out) *out = areas_.clockQuality;
    return rc;
}

int ModuleChannel::GetTimeProperties(HORIX_PTR_TimePropObj* out) {
    const int rc = Get("time_properties,GET", ReplyBits::kTimeProperties);
    if (out) *out = areas_.timeProperties;
    return rc;
}

int ModuleChannel::GetParentProperties(HORIX_PTR_ParentPropObj* out) {
    const int rc = Get("parent_properties,GET", ReplyBits::kParentProperties);
    if (out) *out = areas_.parent;
    return rc;
}

int ModuleChannel::GetGmProperties(HORIX_PTR_GmPropObj* out) {
    const int rc = Get("gm_properties,GET", ReplyBits::kGmProperties);
    if (out) *out = areas_.gm;
    return rc;
}

int ModuleChannel::GetTodSettings(HORIX_PTR_TodSettingsObj* out) {
    const int rc = Get("tod_settings,GET", ReplyBits::kTodSettings);
    if (out) *out = areas_.todSettings;
    return rc;
}

int ModuleChannel::GetPpsSettings(int* enable, int* risingEdge) {
    const int rc = Get("pps_settings,GET", ReplyBits::kPpsSettings);
    if (enable) *enable = areas_.pps.enable;
    if (risingEdge) *risingEdge = areas_.pps.risingEdge;
    return rc;
}

int ModuleChannel::GetModuleStatus(int* status) {
    const int rc = Get("module_status,GET", ReplyBits::kModuleStatus);
    if (status) *status = areas_.moduleStatus;
    return rc;
}

int ModuleChannel::GetUserDesc(HORIX_PTR_UserDescObj* out) {
    const int rc = Get("ptp_user_description,GET", ReplyBits::kUserDescription);
    if (out) *out = areas_.userDesc;
    return rc;
}

int ModuleChannel::GetClockProperties(HORIX_PTR_ClockPropObj* out) {
    const int rc = Get("clock_properties,GET", ReplyBits::kClockProperties);
    if (out) *out = areas_.clockProperties;
    return rc;
}

}  // namespace lumetra
