// Reassembly throughput of the receive path: a stream of small heartbeat records and
// 2,512-byte memory-block records, handed over in reads of one TCP segment each.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "tcplink/TunnelReader.h"
#include "tcplink/XPortTunnel.h"

namespace {

// Appends one record: three little-endian 16-bit header fields (code, p, c) in six bytes, then
// filler up to length bytes; a length under 6 still writes the whole header.
void Put(std::vector<uint8_t>& s, uint16_t code, uint16_t p, uint16_t c, std::size_t length) {
    const std::size_t start = s.size();
    s.push_back(uint8_t(code)), s.push_back(uint8_t(code >> 8));
    s.push_back(uint8_t(p)), s.push_back(uint8_t(p >> 8));
    s.push_back(uint8_t(c)), s.push_back(uint8_t(c >> 8));
    // Each filler byte is the low byte of the stream size at that moment, so the content varies
    // along the stream.
    while (s.size() - start < length)
        s.push_back(uint8_t(s.size()));
}

// heartbeats small records per page record.
std::vector<uint8_t> Stream(int heartbeats, std::size_t& records) {
    std::vector<uint8_t> s;
    records = 0;
    // 64 rounds of `heartbeats` 8-byte records and one 2,512-byte record; with 4 heartbeats that
    // is 64 × 2,544 = 162,816 bytes and 320 records.
    for (int round = 0; round < 64; ++round) {
        for (int i = 0; i < heartbeats; ++i, ++records)
            Put(s, 0x5000, 1, 1, 8);
        Put(s, 0x50A2, 1, 1, 2512);
        ++records;
    }
    return s;
}

constexpr std::size_t kSegment = 1460;

void BM_Reader(benchmark::State& state) {
    std::size_t perStream = 0;
    const std::vector<uint8_t> stream = Stream(int(state.range(0)), perStream);
    lumard::TTunnelReader reader;
    std::size_t records = 0, acks = 0;
    reader.OnRecord = [&](uint16_t, const uint8_t*, std::size_t) { ++records; };
    reader.OnAcknowledge = [&](uint16_t) { ++acks; };
    // The reader is kept across iterations; the stream ends on a whole record, so each pass starts
    // at a record boundary.
    for (auto _ : state) {
        // Fixed 1,460-byte reads split records across calls, and the last read takes the
        // remainder, e.g. 162,816 bytes give 111 full reads and one of 756.
        for (std::size_t at = 0; at < stream.size(); at += kSegment)
            reader.Feed(stream.data() + at, std::min(kSegment, stream.size() - at));
    }
    benchmark::DoNotOptimize(records);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
    // The count covers all iterations; kIsRate divides it by the elapsed time.
    state.counters["records/s"] = benchmark::Counter(double(records), benchmark::Counter::kIsRate);
}

// The tunnel's path: reassembly, the record's own copy and the handler.
void BM_Tunnel(benchmark::State& state) {
    std::size_t perStream = 0;
    const std::vector<uint8_t> stream = Stream(int(state.range(0)), perStream);
    lumard::TXPortTunnel tunnel;
    std::size_t records = 0;
    tunnel.OnReceive = [&](int, const uint8_t*, int) { ++records; };
    for (auto _ : state) {
        for (std::size_t at = 0; at < stream.size(); at += kSegment)
            tunnel.Receive(stream.data() + at, std::min(kSegment, stream.size() - at));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
    state.counters["records/s"] = benchmark::Counter(double(records), benchmark::Counter::kIsRate);
}

} // namespace

// Argument: heartbeat records per memory-block record.
BENCHMARK(BM_Reader)->Arg(0)->Arg(4)->Arg(32);
BENCHMARK(BM_Tunnel)->Arg(0)->Arg(4)->Arg(32);
