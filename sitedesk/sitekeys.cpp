/*
 * Holds the fixed table of site-section keys and looks one up by name. all() builds a
 * function-local static list on its first call and returns a reference to it, so every caller sees
 * the same entries in the same order. find() walks that list and returns a pointer into it, which
 * stays valid for the rest of the program.
 */
#include "sitedesk/sitekeys.h"

namespace SiteKeys {

const QList<SiteKey>& all() {
  // Each entry fills SiteKey's fields in order: name, integer, defaultValue, meaning, then
  // placeholders, required and checkBox. Trailing fields left out keep their false default. For
  // example, url sets placeholders and required, and RenderScripts passes false, false, true to
  // reach checkBox. Integer keys carry their default as text, such as "-1" for CurTable_page.
  static const QList<SiteKey> keys = {
      {QStringLiteral("url"), false, QString(), QStringLiteral("必填。列表页的网址；可含日期占位符（如 {day}）"), true,
       true},
      {QStringLiteral("accordantText"), false, QString(),
       QStringLiteral("必填。列表页上地址含有此文字的链接才被采集；为空时不采集任何链接；可含日期占位符"), true, true},
      {QStringLiteral("accordantImage"), false, QString(),
       QStringLiteral("文章页上地址含有此文字的图片才被采用；为空时不采用图片；可含日期占位符"), true},
      {QStringLiteral("Keywords"), false, QString(), QStringLiteral("不为空时，链接文字还须含有此文字才被采集")},
      {QStringLiteral("KeywordsText"), false, QString(), QStringLiteral("不为空时，正文须含有此文字才被保存")},
      {QStringLiteral("CurTable_page"), true, QStringLiteral("-1"),
       QStringLiteral("-1：正文取整个页面；否则为文章页全部表格（含嵌套表格，按出现顺序）中的序号，从 0 起")},
      {QStringLiteral("CurTableRow"), true, QStringLiteral("-1"),
       QStringLiteral("该表格中的行号，从 0 起；-1 表示取整个表格")},
      {QStringLiteral("CurTableCell"), true, QStringLiteral("-1"),
       QStringLiteral("该行中的单元格号，从 0 起；-1 表示取整个表格")},
      {QStringLiteral("beginText"), false, QString(),
       QStringLiteral("正文从此标记之后开始；{title} 代表文章自己的链接文字")},
      {QStringLiteral("endText"), false, QString(),
       QStringLiteral("正文在此标记之前结束（从页面文字开头查找）；不在开始标记之后时取全部文字")},
      {QStringLiteral("InsertTable"), false, QString(),
       QStringLiteral("必填。保存采集结果的数据表，也写入 bigtype；为空时采集的信息无处保存"), false, true},
      {QStringLiteral("atype"), false, QString(),
       QStringLiteral("必填。写入每条信息 type 的子类别；应为 Catalog.ini 中该目录的一个子类别；"
                      "为空时采集一开始就结束"),
       false, true},
      {QStringLiteral("ContentSelector"), false, QString(),
       QStringLiteral("正文所在的元素：CSS 选择器，或以 / 或 ( 开头的 XPath；设置后优先于表格序号；"
                      "匹配多个元素时按页面顺序取其文字，中间空一行，再按开始、结束标记截取；图片只取其中的")},
      {QStringLiteral("RemoveSelector"), false, QString(),
       QStringLiteral("从正文中去掉的元素（分享栏、相关新闻、广告、评论等）：CSS 选择器或 XPath；"
                      "其中的文字和图片都不采用")},
      {QStringLiteral("TitleSelector"), false, QString(),
       QStringLiteral("不为空时，标题取自文章页上此选择器匹配的第一个元素的文字，而不是链接文字；"
                      "历史记录仍记链接文字")},
      {QStringLiteral("LinkSelector"), false, QString(),
       QStringLiteral("不为空时，只采集列表页上此选择器匹配区域内的链接；accordantText 和历史记录照常起作用")},
      {QStringLiteral("ContentAuto"), true, QStringLiteral("0"),
       QStringLiteral(
           "1：未设表格序号（CurTable_page 为 -1）和 ContentSelector 时自动识别正文及其中的图片；0：不识别")},
      {QStringLiteral("RenderScripts"), true, QStringLiteral("0"),
       QStringLiteral("1：列表页和文章页先在浏览器引擎中运行其脚本，再按规则读取（内容由脚本生成的站点）；"
                      "0：按服务器送来的页面读取"),
       false, false, true},
      {QStringLiteral("CurTable_list"), true, QStringLiteral("-1"), QStringLiteral("读取但不起作用")},
      {QStringLiteral("CurCol_list"), true, QStringLiteral("-1"), QStringLiteral("读取但不起作用")},
      {QStringLiteral("Threadnum"), true, QStringLiteral("-1"), QStringLiteral("读取但不起作用")},
  };
  return keys;
}

const SiteKey* find(const QString& name) {
  // Case is ignored, so "URL" and "url" both find the url entry; the first match in list order is
  // returned.
  for (const SiteKey& key : all())
    if (key.name.compare(name, Qt::CaseInsensitive) == 0) return &key;
  // An unknown or empty name gives nullptr, which callers must check before dereferencing.
  return nullptr;
}

} // namespace SiteKeys
