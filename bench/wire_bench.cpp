// Frame writing and stream reading against memcpy of the same bytes, the limit of any
// reader that copies its input once.

#include "net/codec.h"
#include "net/params.h"
#include "net/wire.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Takes what the codec hands out and keeps only a count, so the codec's own work is measured.
class CountingSink : public VWireSink
{
public:
    // Returns 0 for every send, and the bytes it counts are the encoded frame, so a write
    // benchmark reports output bytes, not payload bytes.
    int SendRaw(const unsigned char* data, int length, bool) override
    {
        benchmark::DoNotOptimize(data);
        bytes += length;
        return 0;
    }
    // Each delivered message adds to messages, which Read compares with the frames it fed in.
    void OnMessage(const unsigned char* data, int length) override
    {
        benchmark::DoNotOptimize(data);
        bytes += length;
        ++messages;
    }
    // A checksum error makes Read skip its result.
    void OnChecksumError() override { ++checksumErrors; }
    void OnTextLine(const char*, int) override {}
    bool IsMessageMode() override { return false; }
    void SetMode(int) override {}

    long long bytes = 0;
    long long messages = 0;
    long long checksumErrors = 0;
};

const MessageHeader kHeader = {0, KindReply, 1, 16};

// Content of a parameter: the statistics XML of the admin protocol is text, which needs no
// escaping; random bytes need it for 3 bytes in 256.
enum Content
{
    ContentText,
    ContentRandom
};

void FillParams(VNetCallParams& params, size_t length, Content content = ContentText)
{
    // The text repeats every sizeof(kText) - 1 bytes; the subtraction keeps the terminating NUL
    // out of the data.
    static const char kText[] =
        "<Service Name=\"Lines\" Active=\"12\" Count=\"40\" Licences=\"50\" State=\"1\"/>\n";
    // A fixed seed gives the same random bytes in every run and every benchmark.
    std::mt19937 random(4096);
    Bytes data(length);
    for (size_t i = 0; i < length; ++i) {
        data[i] = content == ContentText ? static_cast<unsigned char>(kText[i % (sizeof(kText) - 1)])
                                         : static_cast<unsigned char>(random());
    }
    params.SetParam(0, data.data(), uint32_t(data.size()));
}

// The parameter length that makes a 4 KiB payload.
const size_t k4KiBParam = 4096 - kMessageHeaderSize - 4;

Bytes Frame(int mode, Content content)
{
    VNetCallParams params;
    FillParams(params, k4KiBParam, content);
    VWireFrame frame;
    frame.Encode(kHeader, params, mode);
    // A copy of the encoded bytes, so the result outlives frame.
    return Bytes(frame.Data(), frame.Data() + frame.Length());
}

// Small frames of the size of the monitor's requests, many to one chunk.
Bytes ManyFrames(int mode, long long count)
{
    VNetCallParams params;
    FillParams(params, 8);
    VWireFrame frame;
    frame.Encode(kHeader, params, mode);
    Bytes chunk;
    // The chunk is count copies of one small frame back to back, with nothing between them.
    for (long long i = 0; i < count; ++i) {
        chunk.insert(chunk.end(), frame.Data(), frame.Data() + frame.Length());
    }
    return chunk;
}

void Memcpy(benchmark::State& state, const Bytes& source)
{
    Bytes target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        // ClobberMemory keeps the copy from being dropped as a store nobody reads.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

void Read(benchmark::State& state, int mode, const Bytes& chunk, long long frames)
{
    CountingSink sink;
    VWireCodec codec(sink);
    for (auto _ : state) {
        // The whole chunk goes to the same codec in each iteration.
        codec.Receive(mode, chunk.data(), int(chunk.size()));
    }
    // Every iteration must deliver all frames: 1000 frames over 50 iterations must give 50000
    // messages.
    if (sink.messages != frames * int64_t(state.iterations()) || sink.checksumErrors) {
        state.SkipWithError("frames lost");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(chunk.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
}

// Arguments: the framing mode and the Content.
void FramesAndContents(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"mode", "random"});
    // Two modes times two contents give four runs of each benchmark that applies this.
    for (int mode : {FramingStuffed, FramingLength24}) {
        for (int content : {ContentText, ContentRandom}) {
            benchmark->Args({mode, content});
        }
    }
}

void BM_Memcpy4KiBFrame(benchmark::State& state)
{
    // The baseline: copying the bytes of the encoded frame of this mode and content.
    Memcpy(state, Frame(int(state.range(0)), Content(state.range(1))));
}
BENCHMARK(BM_Memcpy4KiBFrame)->Apply(FramesAndContents);

void BM_Write4KiBFrame(benchmark::State& state)
{
    VNetCallParams params;
    FillParams(params, k4KiBParam, Content(state.range(1)));
    CountingSink sink;
    VWireCodec codec(sink);
    for (auto _ : state) {
        codec.WriteFrame(kHeader, params, false, int(state.range(0)));
    }
    // sink.bytes sums what WriteFrame handed over in all iterations, so escaping shows up as extra
    // bytes.
    state.SetBytesProcessed(sink.bytes);
}
BENCHMARK(BM_Write4KiBFrame)->Apply(FramesAndContents);

void BM_Read4KiBFrame(benchmark::State& state)
{
    // One frame per chunk, so the check expects exactly one message per iteration.
    Read(state, int(state.range(0)), Frame(int(state.range(0)), Content(state.range(1))), 1);
}
BENCHMARK(BM_Read4KiBFrame)->Apply(FramesAndContents);

void BM_MemcpySmallFramesInOneChunk(benchmark::State& state)
{
    Memcpy(state, ManyFrames(FramingStuffed, state.range(0)));
    // The frame count is the N for the complexity fit.
    state.SetComplexityN(state.range(0));
}
// Runs 1000, 10000 and 100000 frames per chunk.
BENCHMARK(BM_MemcpySmallFramesInOneChunk)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();

void BM_ReadStuffedSmallFramesInOneChunk(benchmark::State& state)
{
    Read(state, FramingStuffed, ManyFrames(FramingStuffed, state.range(0)), state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadStuffedSmallFramesInOneChunk)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();

void BM_ReadLength24SmallFramesInOneChunk(benchmark::State& state)
{
    Read(state, FramingLength24, ManyFrames(FramingLength24, state.range(0)), state.range(0));
    state.SetComplexityN(state.range(0));
}
// The same counts for FramingLength24, to compare with the stuffed reader above.
BENCHMARK(BM_ReadLength24SmallFramesInOneChunk)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();

} // namespace

// Supplies main, which runs every benchmark registered in this file.
BENCHMARK_MAIN();
