// The site-rules window's report of a dry run: the list page's links with their verdicts and,
// for a chosen article, what a run would store.
#include "sitedesk/tfrmsitedesk.h"

#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBrowser>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

QString verdictText(const QString& verdict) {
  static const QHash<QString, QString> texts = {
      {u"taken"_s, u"采集"_s},
      {u"history"_s, u"已采过（历史记录处停止）"_s},
      {u"accordantText"_s, u"地址不含 accordantText"_s},
      {u"localFile"_s, u"网页上指向本机文件的链接"_s},
      {u"keywords"_s, u"文字不含 Keywords"_s},
      {u"emptyText"_s, u"文字为空（在此停止）"_s},
      {u"afterEmptyText"_s, u"在停止之后"_s},
  };
  return texts.value(verdict, verdict);
}

// Which rule decided an article's body, in the user's words.
QString ruleText(const TriedArticle& a) {
  if (a.rule == u"selector"_s) return u"正文来自 ContentSelector（匹配 %1 个元素）"_s.arg(a.matched);
  if (a.rule == u"detection"_s)
    return a.how.isEmpty() ? u"正文由自动识别得到"_s : u"正文由自动识别得到：%1"_s.arg(a.how);
  if (a.rule == u"table"_s) return u"正文来自表格规则"_s;
  return {};
}

} // namespace

void TFrmSitedesk::showReport(const TryReport& report, const QString& errors) {
  m_tryButton->setEnabled(!m_site.isEmpty());
  m_stopButton->setEnabled(false);
  m_tried = report.sites.value(0);
  if (report.sites.isEmpty()) {
    m_tryStatus->setText(errors.isEmpty() ? u"试采没有结果"_s : errors);
    return;
  }
  int taken = 0;
  m_links->setRowCount(int(m_tried.links.size()));
  for (int i = 0; i < m_tried.links.size(); ++i) {
    const TriedLink& l = m_tried.links[i];
    if (l.verdict == u"taken"_s) ++taken;
    auto* text = new QTableWidgetItem(l.text);
    text->setToolTip(l.text);
    auto* address = new QTableWidgetItem(l.url);
    address->setToolTip(l.url);
    m_links->setItem(i, 0, text);
    m_links->setItem(i, 1, new QTableWidgetItem(verdictText(l.verdict)));
    m_links->setItem(i, 2, address);
  }
  m_links->resizeColumnToContents(0);
  m_links->resizeColumnToContents(1);
  // A long link text leaves the address room to show; the column can be widened by hand.
  const int textRoom = m_links->viewport()->width() / 3;
  if (m_links->columnWidth(0) > textRoom) m_links->setColumnWidth(0, std::max(textRoom, 80));
  if (!m_tried.selectorErrors.isEmpty())
    m_tryStatus->setText(u"选择器无效，该站点被跳过：%1"_s.arg(m_tried.selectorErrors.join(u"；"_s)));
  else if (!m_tried.listError.isEmpty())
    m_tryStatus->setText(u"列表页读取失败：%1"_s.arg(m_tried.listError));
  else if (!m_tried.yields)
    m_tryStatus->setText(u"该站点采集不到信息：%1"_s.arg(m_tried.reason));
  else
    m_tryStatus->setText(u"列表页 %1 个链接，采集 %2 个；试了 %3 篇文章"_s.arg(m_tried.links.size())
                             .arg(taken)
                             .arg(m_tried.articles.size()));
  for (const TriedArticle& a : m_tried.articles)
    m_articles->addItem(a.title);
  if (!m_tried.articles.isEmpty()) m_articles->setCurrentRow(0);
}

void TFrmSitedesk::showArticle(int row) {
  m_pictures->clear();
  m_warnings->clear();
  if (row < 0 || row >= m_tried.articles.size()) {
    m_content->clear();
    return;
  }
  const TriedArticle& a = m_tried.articles[row];
  m_content->setHtml(a.contentHtml);
  m_pictures->addItems(a.pictures);
  if (const QString rule = ruleText(a); !rule.isEmpty()) m_warnings->addItem(rule);
  if (!a.selectionFound)
    m_warnings->addItem(a.selectionMessage.isEmpty() ? u"没有找到所选的表格或单元格"_s : a.selectionMessage);
  // A marker that is set and not found is among the dry run's own warnings, with its text.
  if (a.keywordsText == u"refused"_s) m_warnings->addItem(u"正文不含 KeywordsText，不会保存"_s);
  m_warnings->addItems(a.warnings);
  m_warnings->addItems(m_tried.warnings);
  if (!a.charset.isEmpty()) m_warnings->addItem(u"字符集 %1（%2）"_s.arg(a.charset, a.charsetReason));
  // The lists are narrow beside the content: each line shows whole in its tip.
  for (QListWidget* list : {m_pictures, m_warnings})
    for (int i = 0; i < list->count(); ++i)
      list->item(i)->setToolTip(list->item(i)->text());
}
