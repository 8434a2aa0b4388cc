#include "systemcontrol/bootloaderimage.h"

#include "systemcomm/lefield.h"

QString BootloaderImage::problem(const QByteArray &image)
{
    if (image.isEmpty())
        return QStringLiteral("the image is empty: no header and no program");
    if (image.size() <= HeaderSize)
        return QStringLiteral("the image is %1 bytes: no program after its %2-byte header")
            .arg(image.size())
            .arg(HeaderSize);
    const qint64 program = qint64(image.size()) - HeaderSize;
    int next = 0;
    const quint32 headerLength = readLeField(image, 0, 4, next);
    // The whole program is written, whatever the header says: both must fit.
    if (quint64(image.size()) > FlashSize)
        return QStringLiteral("the image is %1 bytes (%2 of program after its header), more than the %3 "
                              "bytes of the board's flash")
            .arg(image.size())
            .arg(program)
            .arg(FlashSize);
    if (headerLength == 0)
        return QStringLiteral("its header gives a program length of 0");
    if (qint64(headerLength) > program)
        return QStringLiteral("its header gives %1 bytes of program, but only %2 follow the header")
            .arg(headerLength)
            .arg(program);
    return QString();
}
