// Throughput of the EMB decoder on firmware-upgrade sized replies (2052 data bytes,
// 2084-byte frames) arriving in chunks of a given size: the running decoder thread with
// the program's file logging at its default level (second argument 0: "Log/traceFrames"
// off, the per-frame lines only) and with the frame trace on (1: every chunk and the
// reassembly buffer dumped in hex), and the frame cutter alone without any logging.
// The line rate to compare with: 1048576 baud 8N1 carries 104857.6 bytes/s.
#include "applog/spdlogapplication.h"
#include "shell/logsetup.h"
#include "systemcomm/devicelog.h"
#include "systemcomm/embcommands.h"
#include "systemcomm/embframe.h"
#include "systemcomm/embframecutter.h"
#include "systemcomm/syncdatadecoder.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int kBlockPayload = 2052;
constexpr int kFramesPerIteration = 32;
const char *const kFilePattern = "%Y-%m-%d %H:%M:%S.%e [%t] [%l] [%n] %v";

// A transfer block acknowledgement as the board sends it: the packed request with the
// reply head.
QByteArray blockReply()
{
    QByteArray payload(kBlockPayload, '\0');
    for (int i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 31 + 7);
    QByteArray frame = buildEmbFrame(true, EmbCommand::TransferBlock, payload);
    frame[0] = char(0xBB);
    frame[1] = char(0x55);
    return frame;
}

// The stream of one iteration cut into chunks as the serial read hands them over.
std::vector<QByteArray> chunkedStream(int chunkSize)
{
    QByteArray stream;
    const QByteArray frame = blockReply();
    for (int i = 0; i < kFramesPerIteration; ++i)
        stream += frame;
    std::vector<QByteArray> chunks;
    for (int at = 0; at < stream.size(); at += chunkSize)
        chunks.push_back(stream.mid(at, chunkSize));
    return chunks;
}

// The program log as the program sets it up, minus the console sink (which would flood
// the benchmark's own output); lives in a temporary folder for the whole run.
QTemporaryDir &logFolder()
{
    static QTemporaryDir *const dir = [] {
        auto *d = new QTemporaryDir;
        const QString mainLog = d->filePath(QStringLiteral("log/Kestrel"));
        LG::SpdlogBase &log = LG::SpdlogApplication::instance();
        LogSetup::init(log, mainLog);
        log.shutdownLogger();
        log.appendRotatingFileSink(0, kFilePattern, mainLog.toLocal8Bit().toStdString(), 10485760, 50);
        log.setupLogger();
        DeviceLog::reopen(d->filePath(QStringLiteral("log/MCU")));
        return d;
    }();
    return *dir;
}

void BM_DecoderWithFileLogging(benchmark::State &state)
{
    if (!logFolder().isValid()) {
        state.SkipWithError("no temporary folder for the logs");
        return;
    }
    const std::vector<QByteArray> chunks = chunkedStream(int(state.range(0)));
    SyncDataDecoder decoder;
    decoder.setTraceFrames(state.range(1) != 0);

    std::mutex mutex;
    std::condition_variable announced;
    int frames = 0;
    // Direct: counted on the decoder thread the moment the frame is announced.
    QObject::connect(&decoder, &SyncDataDecoder::signal_praseEMBData,
                     [&](CommonType::ST_CmdType, UnPackgePara) {
                         std::lock_guard<std::mutex> lock(mutex);
                         ++frames;
                         announced.notify_one();
                     });
    decoder.startDecoder();

    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            frames = 0;
        }
        for (const QByteArray &chunk : chunks)
            decoder.appendData(chunk);
        std::unique_lock<std::mutex> lock(mutex);
        if (!announced.wait_for(lock, std::chrono::seconds(60),
                                [&] { return frames == kFramesPerIteration; })) {
            state.SkipWithError("the decoder did not announce every frame");
            break;
        }
    }
    decoder.stopDecoder();
    LG::SpdlogApplication::instance().flush();
    state.SetBytesProcessed(state.iterations() * kFramesPerIteration * blockReply().size());
    state.SetItemsProcessed(state.iterations() * kFramesPerIteration);
}
BENCHMARK(BM_DecoderWithFileLogging)
    ->Args({64, 0})
    ->Args({512, 0})
    ->Args({4096, 0})
    ->Args({64, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_CutterWithoutLogging(benchmark::State &state)
{
    const std::vector<QByteArray> chunks = chunkedStream(int(state.range(0)));
    QByteArray buffer;
    EmbFrameCutter cutter(buffer);
    cutter.setTraceEnabled(false);
    for (auto _ : state) {
        int frames = 0;
        for (const QByteArray &chunk : chunks) {
            EmbFrameCutter::Result result = cutter.getCompletePacket(chunk);
            while (result.status != EmbFrameCutter::Incomplete) {
                ++frames;
                benchmark::DoNotOptimize(result.frame.constData());
                if (result.status == EmbFrameCutter::Complete)
                    break;
                result = cutter.getCompletePacket(QByteArray());
            }
        }
        if (frames != kFramesPerIteration) {
            state.SkipWithError("the cutter lost frames");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kFramesPerIteration * blockReply().size());
    state.SetItemsProcessed(state.iterations() * kFramesPerIteration);
}
BENCHMARK(BM_CutterWithoutLogging)->Arg(64)->Arg(512)->Arg(4096)->Arg(65536);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
