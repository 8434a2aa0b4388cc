// The firmware image decryptor. Any bytes as an encrypted ".dat" file: decrypted only if
// they are a whole sealed image under the key, otherwise refused with nothing handed out.
// An image sealed here comes back as it was; every cut of it and every changed byte is
// refused.
#include "fuzz/support/fuzzsupport.h"

#include "filecipher/cryptrc2.h"
#include "package/imagedecryptor.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

namespace {

// The key Config/Config.ini ships with, so that images packed by kestrel-pack seed this.
const QByteArray &key()
{
    static const QByteArray bytes = CryptRc2::keyFromHex(
        QStringLiteral("85a962e9c61db4fce841eb7915cb7684ae7b28489c3f236a7b346c1e1365cc43"));
    return bytes;
}

QByteArray decryptFile(const QByteArray &sealed, bool *ok)
{
    const QString path = FuzzSupport::writeScratchFile(QStringLiteral("image.dat"), sealed);
    return ImageDecryptor::decryptImage(path, key(), ok);
}

void decryptAnyBytes(const QByteArray &bytes)
{
    bool ok = true;
    const QByteArray image = decryptFile(bytes, &ok);
    if (!ok) {
        FUZZ_CHECK(image.isEmpty());
        return;
    }
    // Only a whole sealed file decrypts; the same bytes in memory give the same image.
    FUZZ_CHECK(bytes.size() >= CryptRc2::HeaderBytes + CryptRc2::ChunkOverheadBytes);
    QByteArray again;
    FUZZ_CHECK(CryptRc2::decrypt(bytes, key(), again) && again == image);
}

void sealAndOpen(FuzzedDataProvider &input)
{
    const std::string plain = input.ConsumeRandomLengthString(3 * CryptRc2::ChunkBytes);
    const QByteArray image(plain.data(), int(plain.size()));
    QByteArray sealed;
    FUZZ_CHECK(CryptRc2::encrypt(image, key(), sealed));
    bool ok = false;
    FUZZ_CHECK(decryptFile(sealed, &ok) == image && ok);

    // A file cut short is refused.
    const int cut = input.ConsumeIntegralInRange<int>(0, sealed.size() - 1);
    FUZZ_CHECK(decryptFile(sealed.left(cut), &ok).isEmpty() && !ok);
    // So is one with a byte changed.
    QByteArray changed = sealed;
    const int at = input.ConsumeIntegralInRange<int>(0, sealed.size() - 1);
    changed[at] = char(changed.at(at) ^ input.ConsumeIntegralInRange<int>(1, 255));
    FUZZ_CHECK(decryptFile(changed, &ok).isEmpty() && !ok);
    // And the right file under another key.
    QByteArray otherKey = key();
    otherKey[0] = char(otherKey.at(0) ^ 1);
    QByteArray plainAgain;
    FUZZ_CHECK(!CryptRc2::decrypt(sealed, otherKey, plainAgain) && plainAgain.isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 512 * 1024)
        return -1;
    // First byte even: the rest is an encrypted file; odd: a plain image to seal.
    if (data[0] % 2 == 0) {
        decryptAnyBytes(QByteArray(reinterpret_cast<const char *>(data + 1), int(size - 1)));
    } else {
        FuzzedDataProvider input(data + 1, size - 1);
        sealAndOpen(input);
    }
    return 0;
}
