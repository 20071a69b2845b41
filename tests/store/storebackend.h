#pragma once

#include "tests/common/testsupport.h"

#include <QString>

// Which database the store's tests run on. By default the store file of a test install; run
// with VORN_STORE_TEST_BACKEND=postgres, a schema of its own on the PostgreSQL server that
// test.sh starts (VORN_TEST_PG), made fresh for each test install.
namespace StoreBackend {

[[nodiscard]] bool onServer();
// Why the server cannot be used (empty when it can, or when the tests run on files).
[[nodiscard]] QString unavailable();

// The store of a test install as the programs would open it: the install's file, or the
// connection string of a fresh schema on the server, which the install's Store.ini names.
// The same install gives the same store each time.
[[nodiscard]] QString storeOf(const TestInstall& install);

// The connection string of a fresh, empty schema on the test server, whichever database the
// tests run on; empty when no server is set (VORN_TEST_PG).
[[nodiscard]] QString freshServerStore();

} // namespace StoreBackend

// Skips a test of something only a store file has (its journal mode, its pragmas, its files).
#define SKIP_ON_SERVER_STORE(why)                                                                                      \
  do {                                                                                                                 \
    if (StoreBackend::onServer()) GTEST_SKIP() << "a store file only: " << why;                                        \
  } while (false)
