/*
 * Exercises PictureNames, which builds the picture fields of a StoredItem. assign fills image,
 * himage and limage from up to three addresses, a download directory and a public prefix, using
 * fileName to turn each address into a local name. pictureExtension accepts bytes only when they
 * decode as a kept format, and withExtension then fixes the written file's extension to match. The
 * tests fix the naming rules case by case and use Qt's own decoder as the reference for what
 * counts as a picture.
 */
#include "agent/collection/picturenames.h"
#include "tests/collection/runfixture.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

namespace {

// These are the same expectations as the CollectionStore test, checked directly on assign: image
// is the prefix plus the name, limage is the directory plus the name, and himage is the address.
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

// An empty directory and prefix mean no download: image and himage keep the address, limage stays
// empty, and empty addresses leave all three slots empty.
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
  // Fragments are dropped, leading dots are stripped, and control characters reject the name. A
  // picture extension is kept in its own case; any other last extension becomes ".jpg", so
  // "archive.tar.gz" gives "archive.tar.jpg".
  const std::vector<std::pair<QString, QString>> cases = {
      {"http://h/a/b.jpg", "b.jpg"},
      {"b.jpg", "b.jpg"},
      {"http://h/a/b.jpg#top", "b.jpg"},
      {"http://h/a/?id=3", ""},
      {"http://h/a/", ""},
      {"http://h/a/..", ""},
      {"..", ""},
      {".", ""},
      {"http://h/a\\..\\..\\x.jpg", ""},
      {"", ""},
      // Never a hidden name, and always a picture's extension until the bytes decide.
      {"http://h/a/.htaccess", "htaccess.jpg"},
      {"http://h/a/..pic.webp", "pic.webp"},
      {"http://h/a/...", ""},
      {"http://h/a/x.php", "x.jpg"},
      {"http://h/a/x.php.png", "x.php.png"},
      {"http://h/a/Photo.JPEG", "Photo.JPEG"},
      {"http://h/a/archive.tar.gz", "archive.tar.jpg"},
      {"http://h/a/line\nbreak.jpg", ""},
      {"http://h/a/bell\x07.jpg", ""},
  };
  for (const auto& [address, name] : cases)
    EXPECT_EQ(PictureNames::fileName(address), name) << address.toStdString();
}

// A query names another picture: the file drops it but keeps apart what it told apart,
// and the same address always gets the same name.
TEST(PictureNamesTest, QueryAndFragmentNeverReachTheFileName) {
  // The query is replaced by a suffix after a hyphen, so two queries on one path give different
  // names. The fragment is ignored, and a path without a query keeps its plain name.
  const QString a = PictureNames::fileName(QStringLiteral("http://h/img/x.jpg?a=1"));
  const QString b = PictureNames::fileName(QStringLiteral("http://h/img/x.jpg?a=2"));
  EXPECT_TRUE(a.startsWith(QStringLiteral("x-")) && a.endsWith(QStringLiteral(".jpg"))) << a.toStdString();
  EXPECT_FALSE(a.contains(u'?') || a.contains(u'='));
  EXPECT_NE(a, b);
  EXPECT_EQ(a, PictureNames::fileName(QStringLiteral("http://h/img/x.jpg?a=1#part")));
  EXPECT_EQ(PictureNames::fileName(QStringLiteral("http://h/img/x.jpg")), QStringLiteral("x.jpg"));
  const QString noExtension = PictureNames::fileName(QStringLiteral("http://h/show?id=5"));
  EXPECT_TRUE(noExtension.startsWith(QStringLiteral("show-"))) << noExtension.toStdString();

  // limage and image reuse the name fileName gives, while himage keeps the full address with its
  // query.
  StoredItem item;
  PictureNames::assign(item, {QStringLiteral("http://h/img/x.jpg?a=1"), QString(), QString()}, QStringLiteral("/dl"),
                       QStringLiteral("http://up"));
  EXPECT_EQ(item.limage[0], QStringLiteral("/dl/") + a);
  EXPECT_EQ(item.image[0], QStringLiteral("http://up/") + a);
  EXPECT_EQ(item.himage[0], QStringLiteral("http://h/img/x.jpg?a=1"));
}

// The bytes alone say what a picture is: neither its address nor a header that only looks right.
TEST(PictureNamesTest, OnlyBytesThatDecodeArePictures) {
  for (const char* format : {"jpeg", "png", "gif", "webp", "bmp"}) {
    const QByteArray bytes = pictureBytes(format, 3);
    // ASSERT ends the test when this Qt build has no writer for a kept format.
    ASSERT_FALSE(bytes.isEmpty()) << format << ": no writer for this format";
    EXPECT_EQ(PictureNames::pictureExtension(bytes),
              QString::fromLatin1(format == std::string("jpeg") ? "jpg" : format))
        << format;
    // Cut short, it is no picture any more.
    EXPECT_EQ(PictureNames::pictureExtension(bytes.left(12)), QString()) << format;
  }
  // Script text, script text behind GIF or JPEG signatures, SVG markup and empty input must all be
  // refused.
  for (const QByteArray& bytes : {QByteArray("<?php system($_GET['c']); ?>"), QByteArray("GIF89a<?php echo 1; ?>"),
                                  QByteArray("\xff\xd8\xff\xe0<?php ?>"),
                                  QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"), QByteArray()})
    EXPECT_EQ(PictureNames::pictureExtension(bytes), QString()) << bytes.toStdString();
  // Whole pictures of formats that are not kept stay refused, however well they decode.
  for (const char* format : {"ppm", "xpm", "tiff", "ico"}) {
    const QByteArray bytes = pictureBytes(format, 3);
    // Formats without a writer in this build are skipped rather than failed.
    if (!bytes.isEmpty()) {
      EXPECT_EQ(PictureNames::pictureExtension(bytes), QString()) << format;
    }
  }
}

// A JPEG is checked at a reduced size; cut short or damaged anywhere, it is refused exactly
// when a decode at full size fails.
TEST(PictureNamesTest, JpegIsAPictureExactlyWhenItDecodesAtFullSize) {
  QImage image(203, 149, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, qRgb((x * 7 + y * 13) % 256, (x * y) % 256, (x ^ y) % 256));
  // Baseline and progressive encodings are checked separately.
  for (const bool progressive : {false, true}) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    ASSERT_TRUE(writer.write(image));
    const QByteArray whole = buffer.data();
    QList<QByteArray> samples{whole};
    for (const int percent : {5, 30, 60, 95, 99})
      samples << whole.left(whole.size() * percent / 100);
    QByteArray damaged = whole;
    damaged[damaged.size() / 2] = char(0xff);
    // Bytes FF D9 form the JPEG end-of-image marker, placed in the middle of the data.
    damaged[damaged.size() / 2 + 1] = char(0xd9);
    samples << damaged;
    for (const QByteArray& bytes : samples) {
      // Qt's full-size decode is the reference each sample must agree with, including truncated
      // files it still manages to decode.
      const bool decodes = !QImage::fromData(bytes, "JPEG").isNull();
      EXPECT_EQ(PictureNames::pictureExtension(bytes), decodes ? QStringLiteral("jpg") : QString())
          << bytes.size() << " of " << whole.size() << (progressive ? " progressive" : "");
    }
  }
}

TEST(PictureNamesTest, WrittenNameTakesTheExtensionOfTheFormat) {
  // withExtension replaces the last extension with the format's unless it already names that
  // format in any case, with "JPEG" counting as "jpg". A dot inside a directory name is ignored,
  // so a name without an extension has one appended.
  EXPECT_EQ(PictureNames::withExtension("/dl/x.jpg", "png"), "/dl/x.png");
  EXPECT_EQ(PictureNames::withExtension("/dl/x.jpg", "jpg"), "/dl/x.jpg");
  EXPECT_EQ(PictureNames::withExtension("/dl/x.JPEG", "jpg"), "/dl/x.JPEG");
  EXPECT_EQ(PictureNames::withExtension("/dl/x.Gif", "gif"), "/dl/x.Gif");
  EXPECT_EQ(PictureNames::withExtension("/dl/show-1a2b3c4d.jpg", "webp"), "/dl/show-1a2b3c4d.webp");
  EXPECT_EQ(PictureNames::withExtension("/d.l/x", "bmp"), "/d.l/x.bmp");
}

} // namespace
