#include "systemcontrol/upgradeestimate.h"

#include "systemcomm/embcommands.h"
#include "systemcomm/embframe.h"
#include "systemcontrol/bootloaderimage.h"
#include "systemcontrol/controllerfirewareupgrade.h"
#include "systemcontrol/stm32bootloaderclient.h"

#include <QByteArray>

namespace {

// Line rates in bytes per second.
constexpr double NormalLineBytesPerSecond = 1048576.0 / 10.0;
constexpr double BootloaderLineBytesPerSecond = 115200.0 / 11.0;
// What the board takes to answer one block or chunk, beyond the bytes on the line.
constexpr double TurnaroundMs = 5.0;
// Device-link block: block number and up to 2048 image bytes.
constexpr int BlockData = 2048;
constexpr int BlockNumberBytes = 4;
// The run's fixed waits.
using Upgrade = ControllerFirewareUpgrade;
constexpr qint64 AdapterStepMs = 2500; // 1 s after closing the link, three pin steps of 0.5 s
constexpr qint64 VersionCheckMs = 200;
// One Write Memory: command and its complement, address and checksum, length byte,
// 256 data bytes and the checksum out; three ACKs back.
constexpr int ChunkLineBytes = 2 + 5 + 1 + Stm32BootloaderClient::ChunkSize + 1 + 3;
// Synchronisation and erase commands with their answers.
constexpr int BootloaderCommandBytes = 1 + 1 + 2 + 1 + 3 + 1;

double lineMs(double bytes, double bytesPerSecond)
{
    return bytes * 1000.0 / bytesPerSecond;
}

// A block's frame is measured once through the packer, so its header and checksum count.
int blockFrameOverhead()
{
    static const int overhead =
        int(buildEmbFrame(true, EmbCommand::TransferBlock, QByteArray(BlockNumberBytes + 16, '\0')).size()) -
        (BlockNumberBytes + 16);
    return overhead;
}

} // namespace

bool UpgradeEstimate::viaBootloader(int cardType, int partType)
{
    return ControllerFirewareUpgrade::viaBootloader(cardType, partType);
}

qint64 UpgradeEstimate::writtenBytes(int cardType, int partType, qint64 imageBytes)
{
    if (!viaBootloader(cardType, partType))
        return qMax<qint64>(imageBytes, 0);
    return qMax<qint64>(imageBytes - BootloaderImage::HeaderSize, 0);
}

qint64 UpgradeEstimate::partMs(int cardType, int partType, qint64 imageBytes)
{
    const qint64 bytes = writtenBytes(cardType, partType, imageBytes);
    if (viaBootloader(cardType, partType)) {
        const qint64 chunks =
            (bytes + Stm32BootloaderClient::ChunkSize - 1) / Stm32BootloaderClient::ChunkSize;
        const double line =
            lineMs(double(chunks * ChunkLineBytes + BootloaderCommandBytes), BootloaderLineBytesPerSecond);
        return qint64(line + double(chunks) * TurnaroundMs) + 2 * AdapterStepMs + Upgrade::EraseSettleMs +
               Upgrade::BootloaderRestartMs;
    }
    const qint64 blocks = qMax<qint64>((bytes + BlockData - 1) / BlockData, 1);
    const double frames = double(bytes + blocks * (BlockNumberBytes + 2 * blockFrameOverhead()));
    return qint64(lineMs(frames, NormalLineBytesPerSecond) + double(blocks) * TurnaroundMs) +
           Upgrade::StartCommandSettleMs;
}

qint64 UpgradeEstimate::restartMs()
{
    return Upgrade::RestartDelayMs + AdapterStepMs + Upgrade::ReopenDelayMs + VersionCheckMs;
}
