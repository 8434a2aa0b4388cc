#include "support/hexfixture.h"

#include <QFile>
#include <gtest/gtest.h>

QByteArray readHexFixture(const QString &relativePath)
{
    QFile file(QStringLiteral(KESTREL_TEST_DATA_DIR "/") + relativePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ADD_FAILURE() << "missing fixture " << relativePath.toStdString();
        return {};
    }
    QByteArray hex;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (!line.startsWith('#'))
            hex += line;
    }
    return QByteArray::fromHex(hex);
}
