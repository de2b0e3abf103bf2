#pragma once
// A stand-in for the engineering tool's client in the framework's tests: the module settings
// file is a real private-profile file, the bus requests work on a device model (BCU memory,
// user memory with the loader's mailbox, properties) and are logged; results can be scripted.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/profile/PrivateProfile.h"
#include "targetsys/framework/EtsClient.h"
#include "testing/faketool/LoaderMailbox.h"

namespace holmartest {

struct TUserMemCall {
    bool write;
    uint32_t start, end;
    std::vector<uint8_t> data;  // written bytes, or the bytes read
};

class FakeEtsClient : public holmar::IEtsClient {
public:
    explicit FakeEtsClient(std::string iniFile, std::string workPath = "")
        : ini(std::move(iniFile)), work(std::move(workPath)) {}

    bool GetEtsInfoWorkPath(std::string& s) override {
        if (!infoOk) return false;
        s = work;
        return true;
    }
    bool ProfileRead(const std::string& section, const std::string& key, const std::string& def,
                     std::string& value) override {
        if (!infoOk) return false;
        value = platform::GetPrivateProfileString(section, key, def, 256, ini);
        return true;
    }
    bool ProfileWrite(const std::string& section, const std::string& key, const std::string& value) override {
        if (!infoOk) return false;
        platform::WritePrivateProfileString(section, key, value, ini);
        return true;
    }
    std::string GetModulName() override { return modulName; }

    int EibSetAddress(uint16_t, uint16_t wPa) override {
        log.push_back("SetAddress " + std::to_string(wPa));
        return Next("SetAddress");
    }
    int EibStartComm() override {
        log.push_back("StartComm");
        return Next("StartComm");
    }
    int EibStopComm() override {
        log.push_back("StopComm");
        return Next("StopComm");
    }
    int EibGetRomMask(uint16_t* p) override {
        log.push_back("GetRomMask");
        int r = Next("GetRomMask");
        if (r == 0) *p = mask;
        return r;
    }
    int EibReadMemBlock(uint8_t* img, uint16_t base, uint16_t start, uint16_t end) override {
        log.push_back("ReadMem " + std::to_string(start));
        int r = Next("ReadMem");
        if (r == 0)
            for (uint32_t a = start; a <= end; ++a) img[a - base] = bcu[a];
        return r;
    }
    int EibWriteMemBlock(uint8_t* img, uint16_t base, uint16_t start, uint16_t end, uint8_t* m) override {
        log.push_back("WriteMem " + std::to_string(start));
        int r = Next("WriteMem");
        if (r == 0)
            for (uint32_t a = start; a <= end; ++a) bcu[a] = uint8_t((bcu[a] & ~m[a - base]) | (img[a - base] & m[a - base]));
        return r;
    }
    int EibResetEibBcu(uint16_t) override {
        log.push_back("ResetBcu");
        return Next("ResetBcu");
    }
    int EibReadUserMemBlock(uint8_t* p, uint32_t buf, uint32_t start, uint32_t end) override {
        int r = Next("ReadUser");
        TUserMemCall c{false, start, end, {}};
        if (r == 0) {
            const bool answerArea = start >= kAnswerArea && start < kAnswerArea + 0x10;
            if (answerArea) loader.BeforeRead(AnswerArea());
            for (uint32_t a = start; a <= end; ++a) {
                uint8_t v = Peek(a);
                if (a >= kAnswerArea && a < kAnswerArea + 0x100)
                    if (const auto shown = loader.Shown(a - kAnswerArea)) v = *shown;
                p[a - buf] = v;
                c.data.push_back(v);
            }
        }
        user.push_back(c);
        return r;
    }
    int EibWriteUserMemBlock(uint8_t* p, uint32_t buf, uint32_t start, uint32_t end, uint8_t* m) override {
        int r = Next("WriteUser");
        TUserMemCall c{true, start, end, {}};
        for (uint32_t a = start; a <= end; ++a) c.data.push_back(p[a - buf]);
        user.push_back(c);
        if (r == 0) {
            for (uint32_t a = start; a <= end; ++a)
                if (m[a - buf]) mem[a] = p[a - buf];
            if (start == 0xFFB00) Loader(c.data);
        }
        return r;
    }
    int EibReadEibProperty(uint8_t* b, uint16_t obj, uint16_t prop, uint16_t, uint16_t n, uint16_t size) override {
        log.push_back("ReadProp " + std::to_string(obj) + "/" + std::to_string(prop));
        int r = Next("ReadProp");
        if (r == 0) {
            auto& v = props[{obj, prop}];
            for (unsigned i = 0; i < unsigned(n) * size; ++i) b[i] = i < v.size() ? v[i] : 0;
        }
        return r;
    }
    int EibWriteEibCtrlProperty(uint8_t* b, uint16_t obj, uint16_t prop, uint8_t) override {
        log.push_back("WriteCtrl " + std::to_string(b[0]));
        ctrl.push_back({obj, prop, std::vector<uint8_t>(b, b + 10)});
        int r = Next("WriteCtrl");
        if (r == 0) props[{obj, prop}] = {runStateAfterSet >= 0 ? uint8_t(runStateAfterSet) : b[0]};
        return r;
    }
    // A download procedure: its steps and segments are kept; with the result 0 the direct
    // user-memory writes go into the memory and the segments' masked bytes too.
    int EibExecuteProcedure(void*, uint16_t wPa, int, const uint8_t* pProc,
                            const esmund::EIB_DOWNLOAD_IMAGE_SEGMENT* pImage) override {
        TProcedure p;
        p.wPa = wPa;
        for (size_t i = 0;; ++i) {
            std::vector<uint8_t> step(pProc + 16 * i, pProc + 16 * i + 16);
            p.steps.push_back(step);
            if (i > 0 && step[0] == 0xFF) break;
        }
        for (auto* s = pImage; s; s = s->next) {
            TProcedure::Segment seg{s->first, s->last, {}, {}};
            for (uint32_t a = s->first; a <= s->last; ++a) {
                seg.data.push_back(s->data[a - s->first]);
                seg.mask.push_back(s->mask[a - s->first]);
            }
            p.segments.push_back(seg);
        }
        procedures.push_back(p);
        log.push_back("ExecuteProcedure");
        if (onExecuteProcedure) onExecuteProcedure(procedures.size());
        int r = Next("ExecuteProcedure");
        if (r != 0) return r;
        // Inside an announced range a direct write past its end is refused (nothing written).
        for (const auto& step : p.steps) {
            if (step[0] != 0x3A || downloadStarts.empty()) continue;
            const uint32_t last = uint32_t(step[3]) << 8 | step[4];
            if (last >= downloadStarts.back().size) return 5;
        }
        for (const auto& step : p.steps) {
            if (step[0] != 0x3A) continue;
            const uint32_t first = uint32_t(step[1]) << 8 | step[2], last = uint32_t(step[3]) << 8 | step[4];
            for (uint32_t a = first; a <= last && a - first < 11; ++a) mem[procedureBase + a] = step[5 + (a - first)];
        }
        return CheckPages(p);
    }
    struct TProcedure {
        struct Segment {
            uint32_t first, last;
            std::vector<uint8_t> data, mask;
        };
        uint16_t wPa = 0;
        std::vector<std::vector<uint8_t>> steps;
        std::vector<Segment> segments;
    };
    // With a page size the loader checks each page check (0xAA and the sum at 0xFFC00 + n) against
    // page n of the announced range: the bytes it holds from the announced address + n x page size
    // on, cut to the announced size. A page past the announced size or a sum that differs fails
    // the verified write (the tool's "Error during write operation.").
    int CheckPages(const TProcedure& p) {
        if (pageSize == 0 || downloadStarts.empty()) return 0;
        const uint32_t size = downloadStarts.back().size;
        for (const auto& seg : p.segments) {
            if (seg.first < 0xFFC00 || seg.first >= 0xFFD00 || seg.data.size() < 2) continue;
            const uint32_t n = seg.first - 0xFFC00, from = n * pageSize;
            pageChecks.push_back(n);
            if (from >= size) return 5;
            uint8_t sum = 0xFF;
            for (uint32_t i = from; i < size && i < from + pageSize; ++i) sum = uint8_t(sum - Peek(procedureBase + i));
            if (seg.data[0] != 0xAA || seg.data[1] != sum) return 5;
        }
        return 0;
    }
    std::vector<TProcedure> procedures;
    // Called with the number of procedures run so far, before the procedure's result is given.
    std::function<void(size_t)> onExecuteProcedure;
    // Where the direct writes of a procedure land: the address of the last DownloadStart, from
    // which their offsets count.
    uint32_t procedureBase = 0;

    int EibDbDoDownload2(void*, long, uint16_t wNew, uint16_t, void*, uint16_t) override {
        log.push_back("DbDoDownload2 " + std::to_string(wNew));
        return Next("DbDoDownload2");
    }

    // The loader: carries out each command as it comes; the answers of the commands that answer
    // go through the loader's mailbox model (loader), which places them in the answer area.
    void Loader(const std::vector<uint8_t>& req) {
        if (req.size() < 2 || req[0] != 0xAA) return;
        auto put = [&](std::vector<uint8_t> a) { loader.Request(req, a, AnswerArea()); };
        switch (req[1]) {
        case '@': put({uint8_t(ids[0] >> 8), uint8_t(ids[0]), uint8_t(ids[1] >> 8), uint8_t(ids[1]), uint8_t(ids[2] >> 8), uint8_t(ids[2])}); break;
        case 'D': {
            uint16_t sum = checksum;
            if (checksumFromMemory && req.size() >= 8) {
                // 0xFFFF minus the byte sum of the range, as the device's loader computes it.
                const uint32_t a = uint32_t(req[2]) << 16 | uint32_t(req[3]) << 8 | req[4];
                const uint32_t n = uint32_t(req[5]) << 16 | uint32_t(req[6]) << 8 | req[7];
                sum = 0xFFFF;
                for (uint32_t i = 0; i < n; ++i) sum = uint16_t(sum - Peek(a + i));
            }
            put({uint8_t(sum >> 8), uint8_t(sum)});
            break;
        }
        case 'E':
            if (req.size() >= 10) {
                procedureBase = uint32_t(req[2]) << 16 | uint32_t(req[3]) << 8 | req[4];
                downloadStarts.push_back({procedureBase, uint32_t(req[5]) << 16 | uint32_t(req[6]) << 8 | req[7], req[8], req[9]});
                // An initialising start fills the range with the fill byte.
                if (req[8] == 1)
                    for (uint32_t i = 0; i < downloadStarts.back().size; ++i) mem[procedureBase + i] = req[9];
            }
            break;
        case 'N': put({uint8_t(projectId >> 24), uint8_t(projectId >> 16), uint8_t(projectId >> 8), uint8_t(projectId)}); break;
        default: break;
        }
    }

    // The answer area's memory, for the loader.
    faketool::LoaderMailbox::Poke AnswerArea() {
        return [this](size_t at, uint8_t v) { mem[kAnswerArea + uint32_t(at)] = v; };
    }
    uint8_t Peek(uint32_t a) const {
        auto it = mem.find(a);
        return it == mem.end() ? 0xFF : it->second;
    }
    // The next result of a request kind: scripted ones first, then 0.
    int Next(const std::string& kind) {
        auto& q = results[kind];
        if (q.empty()) return 0;
        int r = q.front();
        q.pop_front();
        return r;
    }

    std::string ini, work;
    bool infoOk = true;
    std::string modulName = "083Modul";
    uint16_t mask = 0x0012;
    std::map<uint32_t, uint8_t> bcu, mem;
    std::map<std::pair<uint16_t, uint16_t>, std::vector<uint8_t>> props;
    int runStateAfterSet = -1;
    uint16_t ids[3] = {0, 0, 0};
    uint16_t checksum = 0;
    bool checksumFromMemory = false;
    struct TDownloadStart {
        uint32_t addr, size;
        uint8_t init, fill;
    };
    std::vector<TDownloadStart> downloadStarts;
    uint32_t projectId = 0;
    // How the loader works through the requests that answer ('@', 'D', 'N') and what its answer
    // area shows meanwhile; by default it answers as a request comes, over its copy of it.
    faketool::LoaderMailbox loader;
    static constexpr uint32_t kAnswerArea = 0xFFD00;
    uint32_t pageSize = 0;               // the loader's page size for the page checks; 0: none
    std::vector<uint32_t> pageChecks;    // the page numbers of the checks received
    std::map<std::string, std::deque<int>> results;
    std::vector<std::string> log;
    std::vector<TUserMemCall> user;
    struct TCtrlCall {
        uint16_t obj, prop;
        std::vector<uint8_t> frame;
    };
    std::vector<TCtrlCall> ctrl;  // the load-control frames sent
};

} // namespace holmartest
