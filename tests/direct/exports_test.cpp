#include "tests/direct/directfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// The library as the reader loads it: by file, its entries found by their plain names.
TEST(DirectLibraryTest, EntriesAreFoundByNameAndLookBesideTheLoadingProgram) {
  // The test program's folder holds no Direct/Direct.dat, so the entry tells the user.
  ASSERT_FALSE(QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/Direct/Direct.dat")));
  void* library = dlopen(VORN_DIRECT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using Entry = void (*)();
  auto showUpdate = reinterpret_cast<Entry>(dlsym(library, "ShowUpdateForm"));
  auto showDirect = reinterpret_cast<Entry>(dlsym(library, "ShowDirectForm"));
  ASSERT_NE(showUpdate, nullptr);
  ASSERT_NE(showDirect, nullptr);
  {
    ModalWatcher watcher;
    showDirect();
    ASSERT_EQ(watcher.seen().size(), 1);
    EXPECT_EQ(watcher.seen().at(0).caption, "Error");
    EXPECT_EQ(watcher.seen().at(0).text, QString::fromUtf8("没有找到数据库文件"));
  }
  dlclose(library);
}

} // namespace
