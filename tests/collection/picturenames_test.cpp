#include "agent/collection/picturenames.h"

#include <gtest/gtest.h>

namespace {

TEST(PictureNamesTest, DownloadingNamesPicturesInTheDirectoryAndUnderThePrefix) {
  const QString dir = QStringLiteral("/data/DownloadFiles/新闻/20050501");
  const QString prefix = QStringLiteral("http://up.example/新闻/20050501");
  StoredItem item;
  PictureNames::assign(item,
                       {QStringLiteral("http://h/p/a.jpg"), QStringLiteral("b.gif"), QStringLiteral("http://h/p/../")},
                       dir, prefix);
  EXPECT_EQ(item.image[0], prefix + QStringLiteral("/a.jpg"));
  // An address without "/" is its own file name.
  EXPECT_EQ(item.image[1], prefix + QStringLiteral("/b.gif"));
  EXPECT_EQ(item.limage[0], dir + QStringLiteral("/a.jpg"));
  EXPECT_EQ(item.limage[1], dir + QStringLiteral("/b.gif"));
  // An address with no usable file name is not copied and keeps the address as found.
  EXPECT_EQ(item.image[2], QStringLiteral("http://h/p/../"));
  EXPECT_EQ(item.limage[2], QString());
  EXPECT_EQ(item.himage[2], QStringLiteral("http://h/p/../"));
}

TEST(PictureNamesTest, WithoutDownloadingPicturesKeepTheAddressesFound) {
  StoredItem item;
  PictureNames::assign(item, {QStringLiteral("http://h/p/a.jpg"), QString(), QString()}, {}, {});
  EXPECT_EQ(item.image[0], QStringLiteral("http://h/p/a.jpg"));
  EXPECT_EQ(item.himage[0], QStringLiteral("http://h/p/a.jpg"));
  EXPECT_EQ(item.limage[0], QString());
  for (int i = 1; i < 3; ++i) {
    EXPECT_TRUE(item.image[i].isEmpty()) << i;
    EXPECT_TRUE(item.himage[i].isEmpty()) << i;
    EXPECT_TRUE(item.limage[i].isEmpty()) << i;
  }
}

TEST(PictureNamesTest, ImageFileNamesNeverLeaveTheDirectory) {
  const std::vector<std::pair<QString, QString>> cases = {
      {"http://h/a/b.jpg", "b.jpg"},
      {"b.jpg", "b.jpg"},
      {"http://h/a/b.jpg?x=1", "b.jpg?x=1"},
      {"http://h/a/", ""},
      {"http://h/a/..", ""},
      {"..", ""},
      {".", ""},
      {"http://h/a\\..\\..\\x.jpg", ""},
      {"", ""},
  };
  for (const auto& [address, name] : cases)
    EXPECT_EQ(PictureNames::fileName(address), name) << address.toStdString();
}

} // namespace
