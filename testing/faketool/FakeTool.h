#pragma once
// The fake engineering tool on the window-message bus: it finds a client by the discovery
// handshake, records every copy-data block, acknowledges and replies as scripted, and answers
// from a device model (tool information, mask version, 16-bit and 20-bit memories with the
// loader mailbox, properties, procedures, blobs). Its window lives on a thread of its own.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/bus/MessageBus.h"

namespace faketool {

using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;

struct Block {
    std::uint16_t code = 0;
    std::vector<std::uint8_t> bytes;
    WPARAM wParam = 0;
};

// A message the client posted or sent to the tool's window (other than copy-data).
struct Note {
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

enum class AckMode { Right, WrongCode, Never };
enum class ReplyMode { Right, WrongCode, OneShort, OneLong, Late, Duplicate, Never };

// How the next request(s) of a code are answered.
struct Script {
    AckMode ack = AckMode::Right;
    ReplyMode reply = ReplyMode::Right;
    std::uint16_t otherCode = 0;  // the code of a wrong acknowledgement or reply
    int times = 1;                // requests it applies to; < 0 for all
    unsigned replyDelayMs = 0;    // real time between the acknowledgement and the reply
};

// A segment of a procedure request as the tool received it.
struct Segment {
    std::uint32_t first = 0, last = 0;
    std::vector<std::uint8_t> data, mask;
};

struct DeviceModel {
    // Tool information.
    std::uint32_t info0 = 0x02000001;
    std::string workFolder = "C:\\ETS2";  // sInfo1
    std::string info2 = "ETS2 V1.3";     // sInfo2
    std::string settingsFolder;          // sInfo3
    std::uint16_t info4 = 4, info5 = 5;
    std::vector<std::uint8_t> info6 = std::vector<std::uint8_t>(52, 0x66);

    std::uint16_t maskVersion = 0x0012;
    std::uint16_t physicalAddress = 0;
    std::uint16_t setAddressMode = 0;
    bool commOpen = false;
    int resets = 0;
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(0x10000, 0);        // the BCU's 16-bit memory
    std::vector<std::uint8_t> userMemory = std::vector<std::uint8_t>(0x100000, 0);  // 20-bit user memory
    // Runs a loader command written to the mailbox (first byte 0xAA at 0xFFB00); its answer
    // goes to 0xFFD00. An empty answer, or no mailbox, leaves the answer area as it was.
    std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>&)> mailbox;
    std::vector<std::vector<std::uint8_t>> mailboxCommands;
    // Called before a user-memory read (5305) copies start..end, so that a device model can
    // fill the range first; and in place of the result of a procedure (5100) the tool accepted.
    std::function<void(DeviceModel&, std::uint32_t start, std::uint32_t end)> beforeUserRead;
    // Then what the read shows of start.. in place of the memory copied (the memory stays).
    std::function<void(const DeviceModel&, std::uint32_t start, std::vector<std::uint8_t>& bytes)> userReadView;
    std::function<std::int16_t(DeviceModel&)> runProcedure;
    // Properties by (object index, property id): the elements' bytes, element size.
    struct Property {
        std::vector<std::uint8_t> bytes;
        std::uint16_t elementSize = 1;
    };
    std::map<std::pair<std::uint16_t, std::uint16_t>, Property> properties;
    std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>&)> ctrlAnswer;
    // Procedure requests (5100): the entries and segments received.
    std::vector<std::uint8_t> procedure;
    std::vector<Segment> segments;
    std::map<std::int32_t, std::vector<std::uint8_t>> blobs;
    // Results by code, one per request, then 0: "fail n times, then succeed". The project
    // changes and field updates put theirs into all four reply bytes, sign-extended.
    std::map<std::uint16_t, std::deque<std::int16_t>> results;
    // Replies given byte for byte to the next requests of a code, in place of the model's.
    std::map<std::uint16_t, std::deque<std::vector<std::uint8_t>>> replies;
};

// The size of the record that a database read (3100 to 3401) returns; 0 for another code.
std::size_t DalRecordSize(std::uint16_t code);
// The record the fake tool returns for a database read: its size first, then a pattern of
// the code and the byte's place.
std::vector<std::uint8_t> DalRecord(std::uint16_t code);

class FakeTool {
public:
    FakeTool();
    ~FakeTool();
    FakeTool(const FakeTool&) = delete;
    FakeTool& operator=(const FakeTool&) = delete;

    HWND Handle() const { return hwnd_; }

    // Sends the discovery of module to every window of the bus; the client whose answer fits the
    // handshake is kept and returned (0 when none answered right).
    HWND Discover(const std::string& module, std::uint32_t value = 0x1234ABCDu);
    HWND Client() const { return client_.load(); }
    // The tool's messages to the client, sent from the calling thread; wParam is the tool's
    // window unless given.
    LRESULT SendStop();
    LRESULT SendAlive(LPARAM lParam);
    LRESULT SendAck(LPARAM lParam, WPARAM from = 0);
    LRESULT SendToClient(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT SendCopyData(std::uint16_t code, const std::vector<std::uint8_t>& bytes, WPARAM from = 0);

    // Scripts for the next requests of a code (consumed in order; then the right answer).
    void ScriptFor(std::uint16_t code, Script s);
    // The next n requests of code get result, the ones after 0.
    void FailTimes(std::uint16_t code, int n, std::int16_t result);
    // Answers each request only after this many ms of real time (0: at once).
    void SetAnswerDelay(unsigned ms) { delayMs_ = ms; }
    // While held, a received request waits to be answered until the hold is let go (or the tool
    // is destroyed: then it stays unanswered).
    void HoldAnswers(bool hold);
    // The requests that wait for the hold to be let go.
    unsigned AnswersHeld() const;
    // Stops answering anything (no acknowledgement, no reply).
    void SetSilent(bool silent) { silent_ = silent; }

    // Sends a command (1100 to 1701) to the client from the tool's own thread, as the tool does;
    // returns at once. CommandsSent counts the sends that have returned.
    void SendCommand(std::uint16_t code, const std::vector<std::uint8_t>& bytes);
    unsigned CommandsSent() const { return commandsSent_.load(); }
    // The copy-data blocks of command codes that the client sent back (the export's reply).
    std::vector<Block> CommandReplies() const;

    // The requests received (copy-data blocks other than command replies).
    std::vector<Block> Blocks() const;
    std::size_t BlockCount() const;
    // Replies the tool has handed over so far (each one taken by the client's window).
    unsigned RepliesSent() const { return repliesSent_.load(); }
    // Replies the tool has begun to hand over: a reply that the client has already taken is
    // counted here, while RepliesSent may not have counted it yet.
    unsigned RepliesBegun() const { return repliesBegun_.load(); }
    std::vector<Note> Notes() const;
    std::size_t NoteCount() const;
    // The notes once the tool has handled every message posted to it before this call (posted
    // messages are handled in order); empty when it did not get there within 30 s of real time.
    std::vector<Note> SettledNotes();
    void ClearRecords();

    // The device model, under the tool's lock.
    template <class F> auto WithDevice(F&& f) {
        std::lock_guard<std::mutex> lock(mutex_);
        return f(device_);
    }

    // The reply the tool gives to a block (code and bytes); also used by the benchmark.
    static std::vector<std::uint8_t> EtsInfoBlock(const DeviceModel& d);

private:
    LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void Answer(const Block& request);
    std::vector<std::uint8_t> Reply(const Block& request, bool& hasReply);
    void SendReply(std::uint16_t code, const std::vector<std::uint8_t>& bytes);
    // Holds the client's manual time while the tool has a block to answer and its thread does not
    // wait in a send of its own to the client; called under the lock.
    void UpdateTimeHoldLocked();
    class OwnSend;

    mutable std::mutex mutex_;
    DeviceModel device_;
    std::map<std::uint16_t, std::deque<Script>> scripts_;
    std::vector<Block> blocks_;
    std::vector<Note> notes_;
    std::vector<Block> commandReplies_;
    std::deque<Block> toSend_;
    std::atomic<unsigned> commandsSent_{0};
    std::deque<Block> toAnswer_;
    bool answering_ = false;  // a block is being answered
    int sending_ = 0;         // sends of the tool's thread to the client under way
    bool timeHeld_ = false;
    std::atomic<platform::DWORD> toolThread_{0};
    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> late_;
    std::atomic<HWND> client_{0};
    std::atomic<unsigned> delayMs_{0};
    std::atomic<unsigned> repliesSent_{0};
    std::atomic<unsigned> repliesBegun_{0};
    std::atomic<bool> silent_{false};
    std::condition_variable holdChanged_;
    std::condition_variable settled_;
    std::uint64_t settleAsked_ = 0, settleDone_ = 0;
    bool hold_ = false;
    unsigned held_ = 0;
    HWND hwnd_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace faketool
