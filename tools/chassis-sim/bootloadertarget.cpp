#include "bootloadertarget.h"

namespace {

constexpr char kSync = 0x7F;
constexpr char kAck = 0x79;

} // namespace

QByteArray BootloaderTarget::receive(const QByteArray &bytes)
{
    QByteArray answer;
    for (char byte : bytes) {
        if (!m_synchronised) {
            // Before synchronisation the bootloader only listens for the sync byte.
            if (byte == kSync) {
                m_synchronised = true;
                answer.append(kAck);
            }
            continue;
        }
        // Synchronised: the command set is not served; the bootloader stays silent.
    }
    return answer;
}

void BootloaderTarget::reset()
{
    m_synchronised = false;
}
