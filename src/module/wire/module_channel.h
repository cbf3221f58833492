// SPDX-License-Identifier: MIT
// The serial channel to the PTP module: command lines out, reply lines in, one stored copy per group.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "channel_areas.h"
#include "channel_receive_buffer.h"
#include "channel_status.h"
#include "clock.h"
#include "notifier.h"
#include "reply_parser.h"
#include "serial_link.h"

namespace lumetra {

// Whether channels made from now on take reply lines whose checksum is wrong (for a module
// known to send wrong checksums). Off unless set here or by LUMETRA_ACCEPT_BAD_CHECKSUM=1 in
// the environment; a line without any checksum is never taken.
void AcceptBadChecksumsByDefault(bool accept);
bool BadChecksumsAcceptedByDefault();

// The serial side of module access. Used from one thread only.
//
// Every received line is checked before it is parsed: its checksum, then every value against
// its field's form and range. A line that fails is not stored and is counted.
//
// GETs send their request and wait until the reply has been parsed; a reply that is lost, fails
// its checksum or carries an invalid value is asked for again, at most twice, all within about
// 2.1 s. They return kOk when a good reply came, else kBadChecksum or kInvalidValue when the
// last bad reply was so, kNoReply when none came, copying the stored area in every case. A SET
// then waits up to one second for the module's "<word>,OK" or "<word>,NAK": kNak when it
// refused, kOk when it took the values or said nothing (modules that never confirm; callers
// read a SET back, it is never sent twice). Commands wait up to two seconds for the same
// answer: kOk only when the module said OK, kCommandNak, kNoReply on silence, kBadChecksum on a
// damaged answer. Both return kRefused when they refuse to send a text, kLinkDown when the port
// is not open or the write failed or timed out. A port that fails (read or write error,
// hang-up) ends the pending GET at once with kLinkDown; the next request opens the port again,
// and fails at once while it is still gone.
class ModuleChannel {
public:
    // The clock paces the reply waits; the notifier shows "Error to open COM port.".
    // Both must outlive the channel.
    ModuleChannel(lumetra::Clock& clock, lumetra::Notifier& notifier);
    explicit ModuleChannel(lumetra::Notifier& notifier);
    ~ModuleChannel();
    ModuleChannel(const ModuleChannel&) = delete;
    ModuleChannel& operator=(const ModuleChannel&) = delete;

    // --- Life cycle -----------------------------------------------------------------------
    // Back to the initial state: stored areas as at construction, no link, empty buffer.
    void Init();
    // The port name (cut at 254 characters), as chosen by the user.
    void SetPortName(std::string_view name);
    const std::string& PortName() const { return portName_; }
    // Creates the link and opens the port; on failure shows
    // "Error to open COM port." and keeps the closed link. Returns whether the port is open.
    bool OpenLink();
    // Hands the channel a link of the caller's (for example one already opened); replaces
    // any link it had. Null frees the link.
    void AdoptLink(std::unique_ptr<SerialLink> link);
    // Closes the port and frees the link, if any.
    void FreeLink();
    // The link, or null before one was opened or adopted. The channel keeps ownership.
    SerialLink* Link() const { return link_.get(); }
    bool IsLinkOpen() const { return link_ && link_->IsOpen(); }

    // --- Sending and receiving ------------------------------------------------------------
    // `line` framed with ";", the checksum and CR LF.
    static std::string FrameCommand(std::string_view line);
    // Frames `line` and writes it whole: kOk, or kLinkDown when the port is not open or the
    // write failed.
    int SendCommand(std::string_view line);
    // Waits until every bit of `mask` is set in ReplyBits, parsing input as it arrives; gives
    // up 2.1 s after it began, or at once when the port fails. True when every bit is set.
    bool WaitForReplies(std::uint32_t mask);
    // Waits up to `bound` for the next time-of-day report. True when one arrived.
    bool WaitForTodReport(lumetra::Clock::Ms bound);
    // The port of a lost link is opened again (without a message); true when the link is open.
    bool ReopenIfLost();
    // Takes in what the port has queued and parses every complete line. Never waits.
    void Drain();
    // Checks and parses one received line (without its CR LF, NUL-terminated; split in place).
    // A line whose checksum fails (or that has none) is counted and dropped; a known reply whose
    // values all pass is stored and sets its bit; one with a bad value is counted and dropped;
    // anything else is ignored. Null is ignored.
    void ParseReply(char* line);

    // --- Checked replies ------------------------------------------------------------------
    // Take lines whose checksum is wrong (still "...;XX") as if it were right.
    void AcceptBadChecksums(bool accept) { acceptBadChecksums_ = accept; }
    bool AcceptsBadChecksums() const { return acceptBadChecksums_; }
    // Lines received with a wrong or missing checksum (taken or not), and known replies dropped
    // for an invalid value, since the channel was made.
    std::uint64_t BadChecksumLines() const { return badChecksumLines_; }
    std::uint64_t InvalidValueLines() const { return invalidValueLines_; }
    // The last reply dropped for an invalid value (during a GET: the last of its own reply):
    // its field and value.
    const Rejection& LastRejection() const { return rejection_; }

    // --- Group requests (0: the reply came; 1: it did not, stored values copied) ----------
    int GetVersion(HORIX_PTR_ModuleInfoObj* out);
    int GetMacAddr(HORIX_PTR_MacAddrObj* out);  // fills mac and reserved, leaves password
    int GetEthernetItf(HORIX_PTR_EthernetItfObj* out);
    int GetClockSettings(HORIX_PTR_ClockSettingsObj* out);
    int GetUnitSettings(HORIX_PTR_UnitSettingsObj* out);
    int GetPortState(HORIX_PTR_PortStateObj* out);
    int GetPortSettings(HORIX_PTR_PortSettingsObj* out);
    int GetClockQuality(HORIX_PTR_ClkQualityObj* out);
    int GetTimeProperties(HORIX_PTR_TimePropObj* out);
    int GetParentProperties(HORIX_PTR_ParentPropObj* out);
    int GetGmProperties(HORIX_PTR_GmPropObj* out);
    int GetTodSettings(HORIX_PTR_TodSettingsObj* out);
    int GetPpsSettings(int* enable, int* risingEdge);  // either pointer may be null
    int GetModuleStatus(int* status);
    int GetUserDesc(HORIX_PTR_UserDescObj* out);
    int GetClockProperties(HORIX_PTR_ClockPropObj* out);

    // --- Settings and commands (0 once written) -------------------------------------------
    int SetEthernetItf(const HORIX_PTR_EthernetItfObj& in);
    int SetMacAddr(const HORIX_PTR_MacAddrObj& in);
    int SetClockSettings(const HORIX_PTR_ClockSettingsObj& in);
    int SetTodSettings(const HORIX_PTR_TodSettingsObj& in);
    // Null leaves that value out of the line; non-zero sends "Y".
    int SetPpsSettings(const int* enable, const int* risingEdge);
    int SetUnitSettings(const HORIX_PTR_UnitSettingsObj& in);
    int SetPortSettings(const HORIX_PTR_PortSettingsObj& in);
    int SetPortState(const HORIX_PTR_PortStateObj& in);
    int SetUserDesc(const HORIX_PTR_UserDescObj& in);
    int Reset(int kind);  // 0 cold, 1 hot, anything else factory
    int SaveToRom();
    int Reinit();
    int AckPortState();

    // --- What the parser stored -----------------------------------------------------------
    std::uint32_t GetReplyBits() const { return replyBits_; }
    const ChannelAreas& Stored() const { return areas_; }
    const TodReport& GetTodReport() const { return areas_.tod; }
    int TodTimescale() const { return areas_.todTimescale; }
    const char* TodStatusText() const { return areas_.todStatus; }
    const char* TodExtraText() const { return areas_.todExtra; }
    // Offsets of the first unparsed and one past the last received byte (for inspection).
    std::size_t ReceiveReadOffset() const { return rx_.ReadOffset(); }
    std::size_t ReceiveWriteOffset() const { return rx_.WriteOffset(); }

private:
    // Waits until every bit of `mask` is set, or a bit of `stopOn` is among the failed ones.
    bool WaitForBits(std::uint32_t mask, lumetra::Clock::Ms bound, std::uint32_t stopOn = 0);
    int Get(std::string_view line, std::uint32_t bit);
    // Sends the framed request and waits for its reply, asking again as the GET rules say.
    int Ask(const std::string& framed, std::uint32_t bit);
    // Sends a command line answered by "<word>,OK" and waits for the answer.
    int Command(std::string_view word, const std::string& line);
    // Sends a SET line of `word` and waits for the module's answer to it.
    int SendSet(std::string_view word, const std::string& line);
    // Sends `line` and waits up to `bound` for "<word>,OK" or "<word>,NAK": kOk, kNak,
    // kBadChecksum (a damaged answer), kNoReply, or the send's own failure.
    int SendAndAwaitAnswer(std::string_view word, const std::string& line, lumetra::Clock::Ms bound);
    // A line that failed: the waits for `bits` end, and `status` is why.
    void Fail(std::uint32_t bits, int status);
    std::size_t TakeInput();

    lumetra::Clock& clock_;
    lumetra::Notifier& notifier_;
    std::string portName_;
    ChannelAreas areas_;
    std::uint32_t replyBits_ = 0;
    ChannelReceiveBuffer rx_;
    std::unique_ptr<SerialLink> link_;
    std::string pendingSet_;  // the word of the SET or command whose answer is awaited
    bool setRefused_ = false;
    bool acceptBadChecksums_ = BadChecksumsAcceptedByDefault();
    std::uint32_t failedBits_ = 0;  // replies that came bad since the last request
    std::uint32_t awaited_ = 0;     // the reply a GET waits for now; 0 between GETs
    int failure_ = ChannelStatus::kNoReply;  // why the last bad line about it was bad
    Rejection rejection_;
    std::uint64_t badChecksumLines_ = 0;
    std::uint64_t invalidValueLines_ = 0;

};

}  // namespace lumetra
