#pragma once

#include <QByteArray>
#include <QString>

// Reads a recorded byte fixture below tests/: hex byte pairs (spaces and line breaks
// anywhere), lines starting with '#' are comments. A missing file fails the test.
QByteArray readHexFixture(const QString &relativePath);
