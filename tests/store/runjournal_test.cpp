#include "store/collectionstore.h"
#include "store/runjournal.h"
#include "tests/store/storefixture.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::Literals::StringLiterals;

// Two spellings of a catalog's name, and whether the journal takes them for one catalog: a
// store file compares names without the case of ASCII letters, and a server store alike.
struct CatalogSpelling {
  const char* name;
  QString first;
  QString second;
  bool same;
};

const CatalogSpelling kSpellings[] = {
    {"AsciiCaseOnly", u"News"_s, u"nEWS"_s, true}, {"AsciiCaseBesideChinese", u"CCTV新闻"_s, u"cctv新闻"_s, true},
    {"SameSpelling", u"体育"_s, u"体育"_s, true},  {"NonAsciiCase", u"Ärger"_s, u"ärger"_s, false},
    {"OtherLetters", u"News"_s, u"Newt"_s, false},
};

class RunJournalSpellingTest : public ::testing::TestWithParam<CatalogSpelling> {
protected:
  void SetUp() override { ASSERT_TRUE(m_fx.ok()) << m_fx.error().toStdString(); }
  StoreFixture m_fx;
};

// A run begun under one spelling is found, gone on with and closed under the other where the
// two are one catalog, and stays apart from it where they are not.
TEST_P(RunJournalSpellingTest, CatalogNamesCompareAsTheStoreFileComparesThem) {
  const CatalogSpelling& c = GetParam();
  CollectionStore store(m_fx.store());
  RunJournal journal(store);
  ASSERT_TRUE(journal.isOpen()) << journal.lastError().toStdString();

  ASSERT_TRUE(journal.beginRange(c.first, 5)) << journal.lastError().toStdString();
  const QList<qint64> seqs =
      journal.takeLinks(c.second, u"站点"_s, {u"http://s/list.htm"_s, u"一"_s}, {{u"http://s/a1.htm"_s, u"一"_s}});
  ASSERT_EQ(seqs.size(), 1) << journal.lastError().toStdString();
  ASSERT_TRUE(journal.beginRange(c.second, 7)) << journal.lastError().toStdString();
  QList<RunJournal::Picture> pictures{{0, u"http://s/p.jpg"_s, m_fx.path(u"p.jpg"_s)}};
  journal.articleHandled(c.second, seqs.first(), nullptr, pictures);

  const auto first = journal.openRun(c.first);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->firstId, c.same ? 7 : 5);
  EXPECT_EQ(first->linksTaken, c.same ? 1 : 0);
  EXPECT_EQ(first->history.size(), c.same ? 1 : 0);
  EXPECT_EQ(journal.pictures(c.first).size(), c.same ? 1 : 0);
  EXPECT_EQ(m_fx.probe().column(u"select count(*) from vorn_run"_s), QVariantList{c.same ? 1 : 2});

  // Closed under the other spelling, with every link handled, the run is gone.
  ASSERT_TRUE(journal.endClosing(c.second)) << journal.lastError().toStdString();
  EXPECT_EQ(journal.openRun(c.first).has_value(), !c.same);
  EXPECT_FALSE(journal.openRun(c.second).has_value());
}

INSTANTIATE_TEST_SUITE_P(Spellings, RunJournalSpellingTest, ::testing::ValuesIn(kSpellings),
                         [](const ::testing::TestParamInfo<CatalogSpelling>& info) {
                           return std::string(info.param.name);
                         });

class RunJournalTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(m_fx.ok()) << m_fx.error().toStdString(); }
  StoreFixture m_fx;
};

// An article handled: its item stored, its link gone, the run's count up by one and its
// pictures noted in the order of the page, each naming the stored row. An item the store
// refuses leaves nothing of itself, and its link and pictures are handled all the same.
TEST_F(RunJournalTest, AnArticleIsStoredWithItsLinkAndPicturesOrNotAtAll) {
  CollectionStore store(m_fx.store());
  RunJournal journal(store);
  ASSERT_TRUE(journal.isOpen()) << journal.lastError().toStdString();
  const qint64 first = store.GetNextId(u"体育"_s);
  ASSERT_TRUE(journal.beginRange(u"体育"_s, first)) << journal.lastError().toStdString();
  const QList<qint64> seqs = journal.takeLinks(u"体育"_s, u"站点"_s, {u"http://s/list.htm"_s, u"一"_s},
                                               {{u"http://s/a1.htm"_s, u"一"_s}, {u"http://s/a2.htm"_s, u"二"_s}});
  ASSERT_EQ(seqs.size(), 2) << journal.lastError().toStdString();
  EXPECT_LT(seqs[0], seqs[1]);

  StoredItem item;
  item.table = item.bigtype = u"体育"_s;
  item.type = u"足球"_s;
  item.title = u"一"_s;
  QList<RunJournal::Picture> pictures{{0, u"http://s/b.jpg"_s, m_fx.path(u"b.jpg"_s)},
                                      {0, u"http://s/a.jpg"_s, m_fx.path(u"a.jpg"_s)}};
  bool journalFailed = true;
  ASSERT_TRUE(journal.articleHandled(u"体育"_s, seqs[0], &item, pictures, &journalFailed))
      << journal.lastError().toStdString();
  EXPECT_FALSE(journalFailed);
  EXPECT_EQ(m_fx.probe().column(u"select id from \"体育\" where title = '一'"_s), QVariantList{first});
  ASSERT_GT(pictures[0].seq, 0);
  EXPECT_LT(pictures[0].seq, pictures[1].seq);
  const auto noted = journal.pictures(u"体育"_s);
  ASSERT_EQ(noted.size(), 2);
  EXPECT_EQ(noted[0].seq, pictures[0].seq);
  EXPECT_EQ(noted[0].address, u"http://s/b.jpg"_s);
  EXPECT_EQ(noted[1].address, u"http://s/a.jpg"_s);
  EXPECT_EQ(m_fx.probe().column(u"select tbl || ' ' || item_row from vorn_run_picture order by seq"_s),
            (QVariantList{u"体育 %1"_s.arg(first), u"体育 %1"_s.arg(first)}));

  // The second article's item goes to a table the store does not have.
  item.table = u"没有的表"_s;
  item.title = u"二"_s;
  QList<RunJournal::Picture> more{{0, u"http://s/c.jpg"_s, m_fx.path(u"c.jpg"_s)}};
  EXPECT_FALSE(journal.articleHandled(u"体育"_s, seqs[1], &item, more, &journalFailed));
  EXPECT_FALSE(journalFailed);
  EXPECT_GT(more[0].seq, pictures[1].seq);
  EXPECT_EQ(m_fx.probe().column(u"select count(*) from \"体育\""_s), QVariantList{1});
  EXPECT_EQ(m_fx.probe().column(u"select count(*) from vorn_run_picture where tbl is null and item_row is null"_s),
            QVariantList{1});
  const auto run = journal.openRun(u"体育"_s);
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->links.isEmpty());
  EXPECT_EQ(run->linksTaken, 2);
  EXPECT_EQ(run->stored, 1);
}

} // namespace
