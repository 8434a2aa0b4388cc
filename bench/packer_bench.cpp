// Frames per second through the EMB packer and unpacker, with the payload size of a
// firmware upgrade block (2048 data bytes plus the block header).
#include "systemcomm/dataframepackge.h"
#include "systemcomm/embframe.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kUpgradeBlockPayload = 2052;

QByteArray upgradePayload()
{
    QByteArray payload(kUpgradeBlockPayload, '\0');
    for (int i = 0; i < payload.size(); ++i) {
        payload[i] = char(i * 31 + 7);
    }
    return payload;
}

void BM_PackUpgradeBlock(benchmark::State &state)
{
    const QByteArray payload = upgradePayload();
    for (auto _ : state) {
        QByteArray frame = buildEmbFrame(true, 0x02000400, payload);
        benchmark::DoNotOptimize(frame.constData());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * (kUpgradeBlockPayload + 32));
}
BENCHMARK(BM_PackUpgradeBlock);

void BM_UnpackUpgradeReply(benchmark::State &state)
{
    // A packed request turned into a reply by swapping the head bytes.
    QByteArray reply = buildEmbFrame(true, 0x02000400, upgradePayload());
    reply[0] = char(0xBB);
    reply[1] = char(0x55);
    DataframePackge &packer = DataframePackge::getInstance();
    UnPackgePara para;
    for (auto _ : state) {
        const bool ok = packer.unpackPackageData(reinterpret_cast<const quint8 *>(reply.constData()),
                                                 quint16(reply.size()));
        packer.getUnpackageData(para);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(para.pData.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * reply.size());
}
BENCHMARK(BM_UnpackUpgradeReply);

} // namespace

BENCHMARK_MAIN();
