// The texts the progress window, the tray and vornctl make of what a collection run reports
// are the system's sentences, character for character.
#include "agent/collection/collectiontexts.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

TEST(CollectionTextsTest, SentencesOfTheRun) {
  // Numbers are written in decimal without grouping, whatever the locale.
  const QLocale saved;
  // German formatting groups thousands with a period, so 1234567 would change if the texts used
  // locale formatting.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  struct Case {
    const char* name;
    QString text;
    QString expected;
  };
  // Every text is built while the German default is active; only the comparisons run after it is
  // restored.
  const Case cases[] = {
      {"receiving tip", CollectionTexts::receivingTip(QStringLiteral("新闻")), QStringLiteral("正在接收新闻信息")},
      {"receiving tip, catalog with blanks", CollectionTexts::receivingTip(QStringLiteral("体育 新闻")),
       QStringLiteral("正在接收体育 新闻信息")},
      {"rest tip", CollectionTexts::restTip(), QStringLiteral("Vorn Agent")},
      {"read failure line", CollectionTexts::readFailedLine(), QStringLiteral("信息接收失败，请检查网络连接！")},
      {"read failure tip", CollectionTexts::readFailedTip(),
       QStringLiteral("信息接收失败，请检查网络连接，确定您在线！")},
      {"links found", CollectionTexts::linksFoundLine({QStringLiteral("新闻"), QStringLiteral("国内新闻"), 2, 1}),
       QStringLiteral("搜索到 2 条新闻,当前类别：国内新闻")},
      {"links found, none yet", CollectionTexts::linksFoundLine({QStringLiteral("新闻"), QStringLiteral("科技"), 0, 0}),
       QStringLiteral("搜索到 0 条新闻,当前类别：科技")},
      {"links found, many", CollectionTexts::linksFoundLine({QStringLiteral("甲"), QStringLiteral("甲类"), 1234567, 5}),
       QStringLiteral("搜索到 1234567 条甲,当前类别：甲类")},
      {"links found, no sub-category", CollectionTexts::linksFoundLine({QStringLiteral("新闻"), QString(), 3, 0}),
       QStringLiteral("搜索到 3 条新闻,当前类别：")},
      {"article reached",
       CollectionTexts::articleReachedLine({QStringLiteral("新闻"), QStringLiteral("国内新闻"), 2, 1}),
       QStringLiteral("当前更新到 1 条新闻")},
      {"article reached, many", CollectionTexts::articleReachedLine({QStringLiteral("乙"), QString(), 99999, 12345}),
       QStringLiteral("当前更新到 12345 条乙")},
      {"download directory", CollectionTexts::downloadDirectoryMessage(QStringLiteral("/opt/vorn/dl/新闻/20261216")),
       QStringLiteral("本机建立文件下载目录/opt/vorn/dl/新闻/20261216失败，请检查原因！")},
  };
  // Restoring the saved default before comparing keeps later tests on the original locale.
  QLocale::setDefault(saved);
  for (const Case& c : cases)
    EXPECT_EQ(c.text, c.expected) << c.name;
}

} // namespace
