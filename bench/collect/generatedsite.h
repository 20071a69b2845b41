#pragma once

// The generated news site of the collection benchmarks: GBK articles of 20 to 40 KB with
// tables and five pictures each.

#include <QString>

namespace GeneratedSite {

using namespace Qt::Literals::StringLiterals;

constexpr int kPicturesPerArticle = 5;

// The page of article i up to the cell that holds its text (a navigation table, then the
// row of a second table).
inline QString articleHead(int i) {
  return u"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
         "<title>第%1条新闻</title><style>td{font-size:12px}</style></head><body>"
         "<table width=\"100%\"><tr><td><a href=\"/\">首页</a></td><td><a href=\"/list.htm\">新闻</a></td>"
         "<td>财经</td><td>体育</td></tr></table><table><tr>"_s.arg(i);
}

// What the text cell of article i holds: the title, the text with a table of figures in
// it, five pictures, the end marker.
inline QString articleCell(int i) {
  QString html = u"第%1条新闻"_s.arg(i);
  const int paragraphs = 100 + (i * 37) % 100; // 20 to 40 KB in GBK
  for (int p = 0; p < paragraphs; ++p) {
    html += u"<p>　　记者从有关部门获悉，第%1条新闻的第%2段正文讲述了经济运行的总体情况，"
            "各地区各部门认真贯彻落实各项决策部署，生产需求稳中有升，就业物价总体稳定，"
            "民生保障有力有效，高质量发展扎实推进。</p>"_s.arg(i)
                .arg(p);
    if (p == 5) {
      html += u"<table border=\"1\"><tr><th>指标</th><th>数值</th><th>增长</th></tr>"_s;
      for (int r = 0; r < 8; ++r)
        html += u"<tr><td>指标%1</td><td>%2</td><td>%3%</td></tr>"_s.arg(r).arg(1000 + r * 37).arg(r % 7);
      html += u"</table>"_s;
    }
    if (p % 8 == 1 && p / 8 < kPicturesPerArticle) html += u"<p><img src=\"/img/%1_%2.jpg\"></p>"_s.arg(i).arg(p / 8);
  }
  for (int k = 0; k < kPicturesPerArticle; ++k)
    if (!html.contains(u"/img/%1_%2.jpg"_s.arg(i).arg(k))) html += u"<img src=\"/img/%1_%2.jpg\">"_s.arg(i).arg(k);
  return html + u"【完】"_s;
}

// An article of about 20 to 40 KB, served whole.
inline QString articleHtml(int i) {
  return articleHead(i) + u"<td>"_s + articleCell(i) + u"</td></tr></table><p>版权所有</p></body></html>"_s;
}

// The same article with an empty text cell that its script fills from /api/<i>.json
// (answered with {"html": articleCell(i)}), asked for after a timer.
inline QString scriptedArticleHtml(int i) {
  return articleHead(i) + u"<td id=\"body\"></td></tr></table><p>版权所有</p><script>setTimeout(function(){"
                          "var x=new XMLHttpRequest();x.open('GET','/api/%1.json');x.onload=function(){"
                          "document.getElementById('body').innerHTML=JSON.parse(x.responseText).html;};x.send();},50);"
                          "</script></body></html>"_s.arg(i);
}

// The link of article i on the list page.
inline QString listItem(int i) {
  return u"<li><a href=\"/news/%1.htm\">第%1条新闻</a></li>\n"_s.arg(i);
}

// The list page whose items its script fetches from /api/list.json (an array of
// {"url", "title"}, newest first).
inline QString scriptedListHtml() {
  return u"<html><head><meta charset=\"gbk\"></head><body><ul id=\"list\"></ul><script>"
         "fetch('/api/list.json').then(function(r){return r.json();}).then(function(items){"
         "var ul=document.getElementById('list');items.forEach(function(it){"
         "var li=document.createElement('li');var a=document.createElement('a');a.href=it.url;"
         "a.textContent=it.title;li.appendChild(a);ul.appendChild(li);});});"
         "</script></body></html>"_s;
}

} // namespace GeneratedSite
