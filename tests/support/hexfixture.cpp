/*
 * Turns a hex-text fixture under the test data directory into raw bytes, failing the current test
 * if the file cannot be opened.
 */
#include "support/hexfixture.h"
#include "support/testpaths.h"

#include <QFile>
#include <gtest/gtest.h>

QByteArray readHexFixture(const QString &relativePath)
{
    QFile file((TestPaths::testDataDir() + QStringLiteral("/")) + relativePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ADD_FAILURE() << "missing fixture " << relativePath.toStdString();
        return {};
    }
    QByteArray hex;
    while (!file.atEnd()) {
        // Trimming first drops indented '#' lines too; spaces inside a line pass on to fromHex.
        const QByteArray line = file.readLine().trimmed();
        if (!line.startsWith('#'))
            hex += line;
    }
    return QByteArray::fromHex(hex);
}
