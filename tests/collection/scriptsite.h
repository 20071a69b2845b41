#pragma once

// A site whose list and article bodies are made by its scripts: the list page fetch()es its
// links as JSON, and each article page fills its body from an XMLHttpRequest made after a
// timer. As served, the pages hold no link and no body.

#include "tests/common/loopbackserver.h"
#include "tests/common/testsupport.h"

#include <QString>

namespace ScriptSite {

inline QString title(int i) {
  return QStringLiteral("第%1条新闻：列表由脚本生成").arg(i);
}

// The text a run stores for article i (its body, without the end marker).
inline QString bodyText(int i) {
  return QStringLiteral("脚本填入的正文，第%1条。").arg(i);
}

inline QByteArray json(const QString& text) {
  return text.toUtf8();
}

inline QString escapeJson(QString s) {
  s.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
  return s;
}

// The list page at listPath whose links to articles 1..count (newest first) come from a
// JSON answer; extraScript runs on the list page after the links are in.
inline void serveList(LoopbackServer& server, const QString& listPath, int count) {
  QString items;
  for (int i = count; i >= 1; --i) {
    if (!items.isEmpty()) items += u',';
    items += QStringLiteral("{\"url\":\"/news/a%1.htm\",\"title\":\"%2\"}").arg(i).arg(escapeJson(title(i)));
  }
  LoopbackServer::Response data;
  data.body = json(u'[' + items + u']');
  data.contentType = "application/json; charset=utf-8";
  server.set(listPath + QStringLiteral(".json"), data);
  const QString html = QStringLiteral("<html><head><meta charset=\"gbk\"><title>列表</title></head><body><h1>列表</h1>"
                                      "<ul id=\"list\"></ul><script>"
                                      "fetch('%1.json').then(function(r){return r.json();}).then(function(items){"
                                      "var ul=document.getElementById('list');"
                                      "items.forEach(function(it){var li=document.createElement('li');"
                                      "var a=document.createElement('a');a.href=it.url;a.textContent=it.title;"
                                      "li.appendChild(a);ul.appendChild(li);});});"
                                      "</script></body></html>")
                           .arg(listPath);
  LoopbackServer::Response page;
  page.body = gbk(html);
  page.contentType = "text/html; charset=gbk";
  server.set(listPath, page);
}

// Article i: its body and picture come from /api/a<i>.json, asked for after a timer.
// extra goes into the page as served (scripts of a test's own).
inline void serveArticle(LoopbackServer& server, int i, const QString& extra = {}, int dataDelayMs = 0) {
  LoopbackServer::Response data;
  data.body = json(QStringLiteral("{\"html\":\"<p>%1</p><p><img src=\\\"/img/%2.jpg\\\"></p><p>【完】</p>\"}")
                       .arg(escapeJson(bodyText(i)))
                       .arg(i));
  data.contentType = "application/json; charset=utf-8";
  data.delayMs = dataDelayMs;
  server.set(QStringLiteral("/api/a%1.json").arg(i), data);
  const QString html = QStringLiteral("<html><head><meta charset=\"gbk\"><title>%1</title></head><body>"
                                      "<div id=\"nav\">导航</div><div id=\"body\"></div>%3<script>"
                                      "setTimeout(function(){var x=new XMLHttpRequest();x.open('GET','/api/a%2.json');"
                                      "x.onload=function(){document.getElementById('body').innerHTML="
                                      "JSON.parse(x.responseText).html;};x.send();},150);"
                                      "</script></body></html>")
                           .arg(title(i))
                           .arg(i)
                           .arg(extra);
  LoopbackServer::Response page;
  page.body = gbk(html);
  page.contentType = "text/html; charset=gbk";
  server.set(QStringLiteral("/news/a%1.htm").arg(i), page);
}

// The site's settings section; renderScripts as the key is written.
inline QString siteSection(const QString& listUrl, int renderScripts) {
  return QStringLiteral("[新闻]\n站点=\n[站点]\nurl=%1\naccordantText=/news/\naccordantImage=/img/\n"
                        "ContentSelector=#body\nendText=【完】\nInsertTable=新闻\natype=国内新闻\n"
                        "RenderScripts=%2\n")
      .arg(listUrl)
      .arg(renderScripts);
}

} // namespace ScriptSite
