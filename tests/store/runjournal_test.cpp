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

} // namespace
