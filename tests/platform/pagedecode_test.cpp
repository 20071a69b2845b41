#include "platform/hiddenbrowser.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <gtest/gtest.h>

namespace {

const QString kGbk = QStringLiteral("text/html; charset=gbk");

QString byConverter(const QByteArray& bytes, bool* failed = nullptr) {
  QStringDecoder decoder("GB18030");
  const QString text = decoder(bytes);
  if (failed) *failed = decoder.hasError();
  return text;
}

// Every two-byte GB18030 character the converter reads, on one page: the page must come out
// exactly as the converter reads it.
TEST(PageDecodeTest, EveryTwoByteCharacterReadsAsTheConverterReadsIt) {
  QByteArray page = "<html><body><p>";
  int characters = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead)
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      const char bytes[2] = {char(lead), char(trail)};
      const QByteArray pair(bytes, 2);
      bool failed = false;
      const QString one = byConverter(pair, &failed);
      if (failed || one.size() != 1) continue;
      page += pair;
      if (++characters % 40 == 0) page += "</p>\r\n<p>";
    }
  page += "</p></body></html>";
  ASSERT_GT(characters, 21000); // all of GBK at least
  QString encoding;
  QString source;
  const QString text = decodePage(page, kGbk, &encoding, &source);
  bool failed = false;
  EXPECT_EQ(text, byConverter(page, &failed));
  EXPECT_FALSE(failed);
  EXPECT_EQ(encoding, QStringLiteral("GB18030"));
  EXPECT_EQ(source, QStringLiteral("header"));
}

// Pages that are not two-byte characters and ASCII alone are read by the converter, with
// its replacement characters and its charset checks.
TEST(PageDecodeTest, OtherBytesAreLeftToTheConverter) {
  const QByteArray chinese = QByteArray::fromHex("d6d0cec4d0c2cec5"); // 中文新闻
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"four-byte character", "<p>" + chinese + QByteArray::fromHex("81308130") + chinese + "</p>"},
      {"lead byte at the end", "<p>" + chinese + QByteArray::fromHex("d6")},
      {"lead byte before ASCII", "<p>" + chinese + QByteArray::fromHex("d6") + "<b>x</b>" + chinese},
      {"byte 0x80 and 0xff", "<p>" + chinese + QByteArray::fromHex("80") + chinese + QByteArray::fromHex("ff")},
      {"trail byte 0x7f", "<p>" + chinese + QByteArray::fromHex("817f") + chinese},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QString encoding;
    QString source;
    const QString text = decodePage(c.bytes, QString(), &encoding, &source);
    // Without a declared charset the page is detected; what it is read as must come from the
    // converter of that charset.
    QStringDecoder decoder(encoding.toLatin1().constData());
    ASSERT_TRUE(decoder.isValid());
    EXPECT_EQ(text, QString(decoder(c.bytes)));
    if (encoding == QStringLiteral("GB18030")) EXPECT_EQ(text, byConverter(c.bytes));
  }
  // Declared GBK that holds a four-byte character is still GB18030, read whole.
  const QByteArray fourByte = "<p>" + chinese + QByteArray::fromHex("8431a439") + "</p>";
  QString encoding;
  EXPECT_EQ(decodePage(fourByte, kGbk, &encoding), byConverter(fourByte));
  EXPECT_EQ(encoding, QStringLiteral("GB18030"));
}

} // namespace
