#include "targetsys/framework/MailboxAnswer.h"

#include <algorithm>

namespace holmar {
namespace {

// The area shows the request over the request's length and the mark behind it.
bool Shows(const std::vector<uint8_t>& area, const std::vector<uint8_t>& request, const std::vector<uint8_t>& mark) {
    for (size_t i = 0; i < area.size(); ++i)
        if (area[i] != (i < request.size() ? request[i] : mark[i])) return false;
    return true;
}

bool BeginsWith(const std::vector<uint8_t>& area, const std::vector<uint8_t>& bytes) {
    const size_t n = std::min(area.size(), bytes.size());
    return std::equal(bytes.begin(), bytes.begin() + long(n), area.begin());
}

} // namespace

bool TMailboxAnswer::Pending(const std::vector<uint8_t>& request) const {
    return std::find(pending_.begin(), pending_.end(), request) != pending_.end();
}

void TMailboxAnswer::Forget() {
    late_ = 0;
    lateAnswer_.reset();
    pending_.clear();
}

TMailboxAnswer::TRead TMailboxAnswer::Classify(const std::vector<uint8_t>& area, const std::vector<uint8_t>& request,
                                               const std::vector<uint8_t>& mark, const std::vector<uint8_t>& firstMark,
                                               int writes) {
    if (area == mark) return TRead::Quiet;
    if (Shows(area, request, mark)) return TRead::Request;
    // The request's bytes over what is not the mark (an answer longer than the request): the
    // loader's view or copy of this request over an answer that landed before it (of this
    // request written before, or of an earlier one), or a true answer that begins with the
    // request's bytes. Where this request was written before and the area behind the request is
    // not the first round's mark (a true answer equal to that mark, which the first round could
    // not see), it is not taken. Where only an earlier answer can lie below, it is held: once
    // nothing else lands, the request goes again to the idle loader. Else it is the answer.
    if (BeginsWith(area, request)) {
        const bool ownBelow = writes > 1 && !std::equal(area.begin() + long(request.size()), area.end(),
                                                        firstMark.begin() + long(request.size()));
        bool earlierBelow = late_ > 0;
        if (earlierBelow && lateAnswer_) {
            std::vector<uint8_t> below = mark;
            std::copy(lateAnswer_->begin(), lateAnswer_->begin() + long(std::min(below.size(), lateAnswer_->size())),
                      below.begin());
            earlierBelow = Shows(area, request, below);
        }
        return ownBelow ? TRead::Quiet : earlierBelow ? TRead::Held : TRead::Answer;
    }
    if (late_ == 0) return TRead::Answer;
    for (const auto& q : pending_)
        if (Shows(area, q, mark)) return TRead::Quiet;
    // Answers come in the order of their requests: an area that is not the known answer of the
    // earlier requests is this request's. Where those were this request written before, what
    // lands may be theirs or this one's: it is held.
    if (lateAnswer_ && !BeginsWith(area, *lateAnswer_)) return TRead::Answer;
    if (pending_.size() == 1 && pending_.front() == request) return TRead::Held;
    if (--late_ == 0) Forget();
    return TRead::Earlier;
}

TMailboxAnswer::TResult TMailboxAnswer::Exchange(const TIo& io, const std::vector<uint8_t>& request, uint32_t len,
                                                 const std::vector<uint8_t>& mark, unsigned polls, uint8_t* answer) {
    std::vector<uint8_t> marks[kRounds] = {mark, mark, mark};
    for (size_t i = 0; i < mark.size(); ++i) {
        marks[1][i] = uint8_t(~mark[i]);
        marks[2][i] = uint8_t(mark[i] ^ 0x5A);
    }
    std::vector<uint8_t> area(mark.size());
    polls = std::max(1u, polls);
    const unsigned holdReads = kHeldExchanges * (kRounds + 1) * polls;
    int writes = 0, counted = 0, kept = 0;
    try {
        // A round in which an earlier request's answer came does not count: the loader may
        // have answered this request in it too, over the mark written again.
        for (int round = 0; counted < kRounds; ++round) {
            const std::vector<uint8_t>& m = marks[round % kRounds];
            if (round) io.note(TNote::Again, round, area);
            io.writeMark(m);
            ++writes;
            io.writeRequest();
            const int lateBefore = late_;
            bool showing = false;
            // The last round polls as long as the two before it: a loader that answers the first
            // request in the second round, where an answer equal to the complement is not seen,
            // answers the request written again in that round only after it.
            const unsigned reads = counted == kRounds - 1 ? 2 * polls : polls;
            // A held area goes on being read behind its complement, the round lasting as long
            // as that takes: a loader still working on a request changes it before the hold
            // ends; one that leaves it so long is idle.
            std::optional<std::vector<uint8_t>> held;
            std::vector<uint8_t> holdMark;
            bool idle = false;
            unsigned still = 0, limit = reads;
            const unsigned cap = reads + 2 * holdReads;
            for (unsigned i = 0; i < limit; ++i) {
                io.readArea(area);
                if (held && area == holdMark) {
                    if (++still >= holdReads) {
                        io.note(TNote::Idle, round, *held);
                        idle = true;
                        break;
                    }
                } else {
                    const bool holding = held.has_value();
                    // The area changed under the hold: the round goes on for as long as a
                    // request is given from here, as the loader may be on this one now.
                    if (holding) limit = std::min(cap, std::max(reads, i + 1 + polls));
                    held.reset();
                    const TRead r = Classify(area, request, holding ? holdMark : m, marks[0], writes);
                    if (r == TRead::Answer) {
                        std::copy(area.begin(), area.begin() + len, answer);
                        Leave(TResult::Answered, request, std::vector<uint8_t>(area.begin(), area.begin() + len),
                              writes);
                        return TResult::Answered;
                    }
                    showing = r == TRead::Request;
                    if (r == TRead::Held) {
                        held = area;
                        holdMark = area;
                        for (uint8_t& b : holdMark) b = uint8_t(~b);
                        still = 0;
                        limit = std::min(cap, std::max(limit, i + 1 + holdReads));
                        io.note(TNote::Held, round, area);
                        io.writeMark(holdMark);
                    } else if (r == TRead::Earlier) {
                        io.note(TNote::Earlier, round, area);
                        io.writeMark(m);
                    } else {
                        io.note(TNote::NotReady, round, area);
                        // The hold is over: the round's mark goes back, for what comes next.
                        if (holding) io.writeMark(m);
                    }
                }
                if (i + 1 < limit) io.pause();
            }
            if (idle) {
                // Nothing landed for so long that the loader has given or dropped every answer
                // it owed: the request goes once more, as to an idle loader, and what comes then
                // is its answer whatever it begins with.
                Forget();
                writes = counted = kept = 0;
                round = -1;
                continue;
            }
            if (late_ == lateBefore) ++counted;
            if (showing && ++kept == 2 && len <= request.size()) {
                io.note(TNote::RequestKept, round, area);
                std::copy(request.begin(), request.begin() + len, answer);
                Leave(TResult::RequestKept, request, {}, writes);
                return TResult::RequestKept;
            }
        }
    } catch (...) {
        Leave(TResult::Unanswered, request, {}, writes);
        throw;
    }
    Leave(TResult::Unanswered, request, {}, writes);
    return TResult::Unanswered;
}

void TMailboxAnswer::Leave(TResult how, const std::vector<uint8_t>& request, const std::vector<uint8_t>& answer,
                           int writes) {
    if (how == TResult::Answered) {
        // Every earlier answer came before this one. With the request written once, the loader
        // is idle; else the same request's answers may still land, one for each other write.
        Forget();
        if (writes > 1) {
            late_ = writes - 1;
            lateAnswer_ = answer;
            pending_.push_back(request);
        }
        return;
    }
    // The requests written may still be answered, with what is not known.
    if (writes == 0) return;
    late_ += writes;
    lateAnswer_.reset();
    if (!Pending(request)) pending_.push_back(request);
}

} // namespace holmar
