#pragma once
// A device's loader as it works through the requests of its command mailbox, and what its
// answer area shows meanwhile; the fakes' device models hand the requests that answer to it.
//
// The loader works on one request at a time, in the order the requests come; a request that
// comes while it works waits its turn (a device that gets each write of its user memory as a
// message keeps them all), or, with keepsOne, waits in the mailbox, where a later request takes
// its place, so that the one before is never answered. Work is counted in reads of the answer
// area: the loader writes its answer over the start of the area at the read that follows
// workReads reads, and at once takes the next request. The answer is worked out when its request
// comes. While the loader works, the area (shows):
// - Nothing: keeps what it holds;
// - RequestView: reads show the request over its length in place of the area, whose memory
//   keeps what is written there, and the answer lands on that memory;
// - RequestCopy: holds the copy of the request the loader made into it when it took it (its work
//   buffer), over which it writes its answer; behind the answer the copy stays.
// A silent loader takes requests and never answers. (All inline: the test programs without the
// fake tool use it too.)
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace faketool {

class LoaderMailbox {
public:
    enum class Shows { Nothing, RequestView, RequestCopy };

    int workReads = 0; // 0: answers as the request comes
    Shows shows = Shows::RequestCopy;
    bool keepsOne = false;
    bool silent = false;

    // Writes one byte of the answer area's memory, counted from the area's start.
    using Poke = std::function<void(std::size_t at, std::uint8_t value)>;

    // A request that the loader answers with answer.
    void Request(const std::vector<std::uint8_t>& request, const std::vector<std::uint8_t>& answer, const Poke& poke) {
        if (silent)
            return;
        Job job{request, answer};
        if (!work_)
            return Take(std::move(job), poke);
        if (keepsOne)
            waiting_.clear();
        waiting_.push_back(std::move(job));
    }
    // Before each read of the answer area: the loader's work goes on by one read.
    void BeforeRead(const Poke& poke) {
        if (!work_)
            return;
        if (left_ > 0)
            --left_;
        else
            Finish(poke);
    }
    // What a read shows at byte `at` of the area in place of its memory (RequestView while the
    // loader works); nothing where the memory shows.
    std::optional<std::uint8_t> Shown(std::size_t at) const {
        if (shows != Shows::RequestView || !work_ || at >= work_->request.size())
            return std::nullopt;
        return work_->request[at];
    }
    // Whether the loader works on a request.
    bool Working() const { return work_.has_value(); }
    // Forgets the request in work and the waiting ones (a loader started anew).
    void Reset() {
        work_.reset();
        waiting_.clear();
        left_ = 0;
    }

    // The requests answered so far, in order.
    std::vector<std::vector<std::uint8_t>> answered;

private:
    struct Job {
        std::vector<std::uint8_t> request, answer;
    };
    void Take(Job job, const Poke& poke) {
        if (shows == Shows::RequestCopy)
            for (std::size_t i = 0; i < job.request.size(); ++i)
                poke(i, job.request[i]);
        work_ = std::move(job);
        left_ = workReads;
        if (left_ <= 0)
            Finish(poke);
    }
    void Finish(const Poke& poke) {
        for (std::size_t i = 0; i < work_->answer.size(); ++i)
            poke(i, work_->answer[i]);
        answered.push_back(work_->request);
        work_.reset();
        if (!waiting_.empty()) {
            Job next = std::move(waiting_.front());
            waiting_.pop_front();
            Take(std::move(next), poke);
        }
    }

    std::optional<Job> work_;
    std::deque<Job> waiting_;
    int left_ = 0; // reads the loader still works on work_
};

} // namespace faketool
