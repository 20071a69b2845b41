#pragma once

#include "tests/common/loopbackserver.h"

#include <QByteArray>
#include <QString>

// A fixture answer.
LoopbackServer::Response answer(int status, const QByteArray& body, const QByteArray& contentType = "text/plain",
                                int delayMs = 0);

// A port on 127.0.0.1 where nothing listens: connections to it are refused.
quint16 refusedPort();

// Bytes that are not text: every byte value, repeated to the given size.
QByteArray binaryBytes(int size, int seed);

// The names in a folder, hidden ones included, sorted.
QStringList folderEntries(const QString& folder);
