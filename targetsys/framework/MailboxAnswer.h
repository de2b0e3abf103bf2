#pragma once
// The answer area of a device loader's command mailbox: which read of it is the answer of the
// request just written. The EIB command sets of the devices (Holmar's and Istren's) share it.
//
// What is known of such a loader: it works on one request at a time and answers them in the
// order they came; a request written while it works waits its turn (or only the last one
// waits). Until it answers, the area holds what the PC wrote there (a mark put there before the
// request), or shows the request (a copy of it as its work buffer, over which it writes the
// answer, or the request in place of the area while it works). An answer lands on the start of
// the area. How long a loader takes is not known, so answers of earlier requests may still land
// after a new one was written: an exchange that leaves without knowing the loader idle counts
// them for the exchanges after it, and those take no area that may be one of them. An area that
// may be this request's answer or one of them (it begins like the request, or only this request
// written before is owed) is held: read on behind its complement. Once it stays for two whole
// exchanges' worth of reads, the loader is taken as idle, having given or dropped every answer it
// owed, and the request goes again as to a loader known idle. So a loader that was silent once
// (whose owed answers never come) is read again at the cost of one such wait, and one that still
// works through earlier requests changes the area before the wait ends.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace holmar {

class TMailboxAnswer {
public:
    enum class TNote {
        NotReady,    // the area holds the mark or shows a request
        Earlier,     // taken for the answer of an earlier request: the mark goes there again
        Again,       // the request goes once more, behind the round's own mark
        RequestKept, // the area kept showing the request: its first bytes are handed on
        Held,        // this request's answer or an earlier one's: read on behind its complement
        Idle,        // nothing landed over it for so long: the request goes again, as at the start
    };
    // How an exchange reaches the device and what it notes for the trace; the reads and writes
    // throw when they fail.
    struct TIo {
        std::function<void(const std::vector<uint8_t>& mark)> writeMark; // from the area's start
        std::function<void()> writeRequest;
        std::function<void(std::vector<uint8_t>& area)> readArea; // as many bytes as the mark
        std::function<void()> pause;                              // between two reads
        std::function<void(TNote, int round, const std::vector<uint8_t>& area)> note;
    };
    enum class TResult { Answered, RequestKept, Unanswered };

    // Rounds without an answer of an earlier request before the exchange ends unanswered; each
    // has a mark of its own, and a true answer equals at most one of them.
    static constexpr int kRounds = 3;
    // Whole exchanges (of reads) an area that may be this request's answer or an earlier
    // request's must stay before the loader is taken as idle: one still working on a request
    // has changed it by then.
    static constexpr unsigned kHeldExchanges = 2;

    // Runs one request that answers len bytes: the mark, then the request, then up to polls reads
    // of the area in each round, twice as many in the last; a round with a held area lasts as
    // long as the hold, and after a hold that shows the loader idle the rounds start again once
    // (so an exchange ends after a bounded number of reads). mark: the first round's, over the
    // longer of request and answer; behind the answer its bytes differ from the request's.
    // Answered: the area's first len bytes are in answer. RequestKept: two rounds ended with the
    // area showing the request, whose first len bytes (no more than the request has) are in
    // answer; a loader that copies the request and answers with its first bytes leaves the same
    // area as one that never answers. Unanswered: answer is untouched.
    TResult Exchange(const TIo& io, const std::vector<uint8_t>& request, uint32_t len, const std::vector<uint8_t>& mark,
                     unsigned polls, uint8_t* answer);

private:
    enum class TRead { Quiet, Request, Earlier, Held, Answer };
    TRead Classify(const std::vector<uint8_t>& area, const std::vector<uint8_t>& request,
                   const std::vector<uint8_t>& mark, const std::vector<uint8_t>& firstMark, int writes);
    bool Pending(const std::vector<uint8_t>& request) const;
    void Forget();
    void Leave(TResult how, const std::vector<uint8_t>& request, const std::vector<uint8_t>& answer, int writes);

    // Answers of earlier requests that may still land: one for each request written since the
    // loader was last known idle, as a loader that keeps every request owes them all. The count
    // has no ceiling: cut short, it would let the answers beyond it pass for a later request's.
    int late_ = 0;
    std::optional<std::vector<uint8_t>> lateAnswer_; // what they are, where it is known
    std::vector<std::vector<uint8_t>> pending_;      // the requests they belong to, each once
};

} // namespace holmar
