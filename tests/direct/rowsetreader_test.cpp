/*
 * Tests RowsetReader::read, which turns an XML record-set answer into a list of rows whose fields
 * are looked up by name in any case. Documents come either from the fixture builders itemsAnswer,
 * typesAnswer and rowsetDocument, or are written by hand after kHead. read takes the bytes, an
 * optional charset name and an optional error string. On failure it returns a result that tests
 * false and fills the error. The cases cover row order, null fields, named columns, insert and
 * delete blocks, charsets, unreadable input and refused document type declarations.
 */
#include "direct/rowsetreader.h"
#include "tests/common/testsupport.h"
#include "tests/direct/directfixture.h"

#include <gtest/gtest.h>

namespace {

// The sources hold UTF-8 literals; this turns them into QString values that compare with what read
// returns.
QString t(const char* s) {
  return QString::fromUtf8(s);
}

// Root element declaring the s, rs and z prefixes that hand-written documents append their rs:data
// to. Without these declarations the document is refused, as the undeclared prefix case shows.
const QByteArray kHead = "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
                         "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>";

// The titles hold &, ' and <, so the builder must escape them and the reader unescape them. The
// lookups use ID, title, releasedate and Title to show that field names match in any case.
TEST(RowsetReaderTest, ReadsRowsInOrderWithFieldsByNameInAnyCase) {
  const QByteArray doc = itemsAnswer(
      {{"1", "0", t("新版发布 & 更新"), "2026-03-01T10:00:00"}, {"2", "1", t("它's <好>"), "2026-03-02T00:00:00"}});
  QString error;
  const auto rows = RowsetReader::read(doc, {}, &error);
  ASSERT_TRUE(rows) << error.toStdString();
  ASSERT_EQ(rows->size(), 2);
  EXPECT_EQ(rows->at(0).value("ID"), "1");
  EXPECT_EQ(rows->at(0).value("title"), t("新版发布 & 更新"));
  EXPECT_EQ(rows->at(1).value("releasedate"), "2026-03-02T00:00:00");
  EXPECT_EQ(rows->at(1).value("Title"), t("它's <好>"));
}

TEST(RowsetReaderTest, NullFieldIsLeftOutAndReadsNull) {
  // A null QString for the second field makes the row carry no type attribute at all. value then
  // gives a null string rather than an empty one, and contains tells missing from present.
  const auto rows = RowsetReader::read(itemsAnswer({{"5", QString(), t("无类型"), "2026-01-01"}}));
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1);
  EXPECT_FALSE(rows->at(0).contains("type"));
  EXPECT_TRUE(rows->at(0).value("type").isNull());
  EXPECT_TRUE(rows->at(0).contains("title"));
}

TEST(RowsetReaderTest, ColumnWithRealNameIsReadUnderThatName) {
  // Column c1 is given the name Release Date in the schema, so its values are keyed under that
  // name, matched here in lower case, and never under c1.
  const QByteArray doc = rowsetDocument({{"id", {}}, {"c1", "Release Date"}}, {{"7", "2026-05-05"}});
  const auto rows = RowsetReader::read(doc);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1);
  EXPECT_EQ(rows->at(0).value("release date"), "2026-05-05");
  EXPECT_FALSE(rows->at(0).contains("c1"));
}

TEST(RowsetReaderTest, InsertedRowsCountDeletedRowsDoNot) {
  // Rows inside rs:insert count as ordinary rows in document order, while rows inside rs:delete
  // are dropped, giving ids 1, 2 and 4.
  const QByteArray doc = kHead + "<rs:data><z:row id='1'/><rs:insert><z:row id='2'/></rs:insert>"
                                 "<rs:delete><z:row id='3'/></rs:delete><z:row id='4'/></rs:data></xml>";
  const auto rows = RowsetReader::read(doc);
  ASSERT_TRUE(rows);
  QStringList ids;
  for (const RowsetRow& r : *rows)
    ids << r.value("id");
  EXPECT_EQ(ids, QStringList({"1", "2", "4"}));
}

TEST(RowsetReaderTest, EmptyDataIsNoRows) {
  // A types answer with no entries has a data element but no rows, which is an empty result, not
  // an error.
  const auto rows = RowsetReader::read(typesAnswer({}));
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->isEmpty());
}

TEST(RowsetReaderTest, AnswerWithoutDeclarationIsReadInTheCharsetOfItsHeader) {
  // Only the body after kHead is GBK-encoded and no declaration names an encoding, so the gb2312
  // charset passed in is what decodes the Chinese type value.
  const QByteArray doc = kHead + gbk(t("<rs:data><z:row id='0' type='产品新闻'/></rs:data></xml>"));
  const auto rows = RowsetReader::read(doc, QStringLiteral("gb2312"));
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1);
  EXPECT_EQ(rows->at(0).value("type"), t("产品新闻"));

  // A declared encoding wins over the header.
  const QByteArray declared = "<?xml version='1.0' encoding='UTF-8'?>" + kHead +
                              t("<rs:data><z:row id='0' type='产品新闻'/></rs:data></xml>").toUtf8();
  // Here the same text is declared UTF-8 and encoded so; reading it with the gb2312 hint would
  // garble the value.
  const auto again = RowsetReader::read(declared, QStringLiteral("gb2312"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->at(0).value("type"), t("产品新闻"));
}

TEST(RowsetReaderTest, UnreadableAnswersAreErrors) {
  const struct {
    const char* what;
    QByteArray document;
  } cases[] = {
      {"cut off", itemsAnswer({{"1", "0", "a", "2026-01-01"}}).left(400)},
      {"not xml", "select * from type: syntax error"},
      {"empty", ""},
      {"page instead of record set", "<html><body><p>Server Error</p></body></html>"},
      {"undeclared prefix", "<xml><rs:data><z:row id='1'/></rs:data></xml>"},
      {"rows without data element", kHead + "<z:row id='1'/></xml>"},
  };
  // Every case must fail and leave a non-empty message: a document cut at 400 bytes, plain text,
  // empty input, an HTML page, prefixes never declared, and z:row outside rs:data.
  for (const auto& c : cases) {
    QString error;
    EXPECT_FALSE(RowsetReader::read(c.document, {}, &error)) << c.what;
    EXPECT_FALSE(error.isEmpty()) << c.what;
  }
}

// A document type declaration is refused before anything it declares is used: an entity
// that swells ten-fold per level would otherwise turn a small answer into gigabytes.
TEST(RowsetReaderTest, DocumentTypeIsRefused) {
  // l0 is three characters and each of l1 to l9 repeats the level below ten times, so l9 would
  // expand to 3 × 10^9 characters.
  QByteArray laughs = "<!DOCTYPE xml [<!ENTITY l0 \"lol\">";
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY l" + QByteArray::number(i) + " \"";
    for (int k = 0; k < 10; ++k)
      laughs += "&l" + QByteArray::number(i - 1) + ";";
    laughs += "\">";
  }
  laughs += "]>";
  const QByteArray rows = kHead + "<rs:data><z:row id='&l9;'/></rs:data></xml>";
  const struct {
    const char* what;
    QByteArray document;
  } cases[] = {
      {"entities that expand ten-fold per level", "<?xml version='1.0'?>" + laughs + rows},
      {"an external document type", "<!DOCTYPE xml SYSTEM \"file:///etc/passwd\">" + rows},
      {"a bare document type", "<!DOCTYPE xml>" + kHead + "<rs:data><z:row id='1'/></rs:data></xml>"},
  };
  for (const auto& c : cases) {
    QString error;
    EXPECT_FALSE(RowsetReader::read(c.document, {}, &error)) << c.what;
    // Each refusal must name the document type, showing the declaration itself stopped reading
    // rather than a later failure while expanding.
    EXPECT_TRUE(error.contains(QStringLiteral("document type"))) << c.what << ": " << error.toStdString();
  }
  // The words alone, in a comment or a value, are no declaration.
  const auto read = RowsetReader::read(kHead + "<!-- <!DOCTYPE x> --><rs:data><z:row id='&lt;!DOCTYPE x&gt;'/>"
                                               "</rs:data></xml>");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 1);
  EXPECT_EQ(read->at(0).value("id"), QStringLiteral("<!DOCTYPE x>"));
}

} // namespace
