// The bootloader side of a link: the decoder that gathers a bootloader's answer and ends
// the exchange on a board's identification, fed the same bytes whole and in random
// chunks; and the STM32 bootloader client driven by a scripted run of ACK, NACK and
// silence. A refused or missing reply to a command is never taken for a go-ahead: the
// bytes that follow the command never leave, and the step fails. The one reply whose
// absence is let through is the mass erase's own (a slow erase may still have happened);
// its refusal fails the erase.
#include "fuzz/support/chunker.h"
#include "fuzz/support/fuzzsupport.h"

#include "systemcomm/boardidentity.h"
#include "systemcomm/syncispdatadecoder.h"
#include "systemcontrol/shared/replykind.h"
#include "systemcontrol/stm32bootloaderclient.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {

class DirectIspDecoder : public SyncISPDataDecoder
{
public:
    using SyncISPDataDecoder::processBatch;
};

struct Heard
{
    QByteArray passedOn;  // the chunks announced as bootloader bytes, joined
    bool ended = false;   // an identification ended the exchange
    QByteArray endAnswer; // what came with it
};

Heard decode(const QList<QByteArray> &chunks)
{
    Heard heard;
    DirectIspDecoder decoder;
    QObject::connect(&decoder, &SyncISPDataDecoder::signal_praseData,
                     [&heard](CommonType::ST_CmdType type, const QByteArray &bytes) {
                         FUZZ_CHECK(!heard.ended); // nothing after the end of the exchange
                         if (type.kind == kindOf(ReplyKind::BoardIdentity)) {
                             heard.ended = true;
                             heard.endAnswer = bytes;
                         } else {
                             FUZZ_CHECK(type.kind == kindOf(ReplyKind::BootloaderReply));
                             heard.passedOn += bytes;
                         }
                     });
    const bool goOn = decoder.processBatch(chunks);
    FUZZ_CHECK(goOn == !heard.ended);
    return heard;
}

void decoderRun(const QByteArray &stream)
{
    const Heard whole = decode({stream});
    FUZZ_CHECK(whole.ended == (BoardIdentity::of(stream) != BoardIdentity::Board::None));
    if (whole.ended)
        FUZZ_CHECK(whole.endAnswer == stream && whole.passedOn.isEmpty());
    else
        FUZZ_CHECK(whole.passedOn == stream);
    for (int maxChunk : {1, 5, 300}) {
        const Heard chunked = decode(Chunker::split(stream, maxChunk));
        // Whether the exchange ends does not depend on how the bytes arrived.
        FUZZ_CHECK(chunked.ended == whole.ended);
        FUZZ_CHECK(stream.startsWith(chunked.passedOn));
        if (chunked.ended)
            FUZZ_CHECK(BoardIdentity::of(chunked.endAnswer) != BoardIdentity::Board::None);
        else
            FUZZ_CHECK(chunked.passedOn == stream);
    }
}

void clientRun(FuzzedDataProvider &input)
{
    using Reply = Stm32BootloaderClient::Reply;
    QList<QByteArray> sent;
    QList<Reply> replies;
    bool armed = false;
    Stm32BootloaderClient::Line line;
    line.expectReply = [&armed] { armed = true; };
    // replies: the outcome of every request, a failed send counting as silence.
    line.send = [&](const QByteArray &bytes) {
        sent.append(bytes);
        const bool ok = input.ConsumeIntegralInRange<int>(0, 15) != 0; // now and then the line fails
        if (!ok) {
            replies.append(Reply::NoReply);
            armed = false;
        }
        return ok;
    };
    line.waitReply = [&](int) {
        FUZZ_CHECK(armed); // every wait was armed before its bytes left
        armed = false;
        const Reply reply =
            input.ConsumeBool() ? Reply::Ack : (input.ConsumeBool() ? Reply::Nack : Reply::NoReply);
        replies.append(reply);
        return reply;
    };
    Stm32BootloaderClient client(line);

    switch (input.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
        FUZZ_CHECK(client.synchronise() == (replies.size() == 1 && replies.first() == Reply::Ack));
        break;
    case 1: {
        const bool extended = input.ConsumeBool();
        const bool erased = client.erase(extended ? Stm32BootloaderClient::CommandExtendedErase
                                                  : Stm32BootloaderClient::CommandErase);
        // The requests: [Extended Erase,] then Erase unless Extended Erase was taken, then
        // the erase itself only after an ACK to the command just before it.
        FUZZ_CHECK(!replies.isEmpty() && replies.size() == sent.size());
        int commandReply = 0;
        if (extended && replies.at(0) != Reply::Ack)
            commandReply = 1; // fell back to Erase
        FUZZ_CHECK(sent.at(0) == QByteArray::fromHex(extended ? "44bb" : "43bc"));
        if (commandReply == 1)
            FUZZ_CHECK(sent.size() >= 2 && sent.at(1) == QByteArray::fromHex("43bc"));
        const bool commandTaken = replies.size() > commandReply && replies.at(commandReply) == Reply::Ack;
        if (!commandTaken) {
            // Nothing erased: no erase bytes after a refused or silent command.
            FUZZ_CHECK(!erased && sent.size() == commandReply + 1);
        } else {
            FUZZ_CHECK(sent.size() == commandReply + 2);
            FUZZ_CHECK(sent.last() == QByteArray::fromHex(extended && commandReply == 0 ? "ffff00" : "ff00"));
            FUZZ_CHECK(erased == (replies.last() != Reply::Nack));
        }
        break;
    }
    default: {
        const quint32 address =
            Stm32BootloaderClient::FlashStart + 256u * input.ConsumeIntegralInRange<quint32>(0, 64);
        const std::string program = input.ConsumeRandomLengthString(4 * Stm32BootloaderClient::ChunkSize);
        const QByteArray image(program.data(), int(program.size()));
        const bool written = client.write(address, image, nullptr);
        if (written) {
            const int chunks = Stm32BootloaderClient::chunkCount(image.size());
            FUZZ_CHECK(replies.size() == 3 * chunks && !replies.contains(Reply::Nack) &&
                       !replies.contains(Reply::NoReply));
            for (int i = 0; i < chunks; ++i) {
                const QByteArray frame = sent.at(3 * i + 2);
                FUZZ_CHECK(frame.size() == Stm32BootloaderClient::ChunkSize + 2);
                char check = 0;
                for (char byte : frame)
                    check = char(check ^ byte);
                FUZZ_CHECK(check == 0);
                FUZZ_CHECK(frame.mid(1, Stm32BootloaderClient::ChunkSize)
                               .startsWith(image.mid(i * Stm32BootloaderClient::ChunkSize,
                                                     Stm32BootloaderClient::ChunkSize)));
            }
        } else {
            FUZZ_CHECK(!replies.isEmpty() && replies.last() != Reply::Ack);
        }
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialise(argc, argv);
    static FILE *const quiet = std::fopen("/dev/null", "w");
    Stm32BootloaderClient::setSummaryStream(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 32 * 1024)
        return -1;
    // First byte even: the rest is a bootloader's answer; odd: a script for the client.
    if (data[0] % 2 == 0) {
        decoderRun(QByteArray(reinterpret_cast<const char *>(data + 1), int(size - 1)));
    } else {
        FuzzedDataProvider input(data + 1, size - 1);
        clientRun(input);
    }
    return 0;
}
