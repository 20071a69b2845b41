#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QTest>

#include <functional>

// Lets the event loop run until cond holds or timeoutMs pass; whether it holds.
inline bool waitUntil(const std::function<bool()>& cond, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!cond()) {
    if (deadline.hasExpired()) return false;
    QTest::qWait(10);
  }
  return true;
}

// A stand-in for the dry run command: a shell script that notes its arguments (one a line)
// in args.txt beside it, prints a report and exits with a status.
inline QString writeTryStandIn(const QString& dir, const QByteArray& report, int status, const QByteArray& extra = {}) {
  const QString path = dir + QStringLiteral("/try-stand-in");
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n" + extra +
          "cat <<'REPORT'\n" + report + "\nREPORT\nexit " + QByteArray::number(status) + "\n");
  f.close();
  f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

// A report of one site as the dry run gives it.
inline QByteArray tryReport(const QString& site, bool yields) {
  const QString json =
      QStringLiteral(R"({"catalog":"新闻","sites":[{"site":"%1",
    "settings":{"url":"http://127.0.0.1/list.htm","CurTable_page":"3"},
    "listUrl":"http://127.0.0.1/list.htm","listError":"","charset":"gbk","charsetReason":"meta charset",
    "links":[{"url":"http://127.0.0.1/art1.htm","text":"跨海大桥贯通","verdict":"taken"},
             {"url":"http://127.0.0.1/about.htm","text":"关于","verdict":"accordantText"}],
    "articles":[{"url":"http://127.0.0.1/art1.htm","title":"跨海大桥贯通",
      "selection":{"kind":"cell","table":3,"row":1,"cell":0,"found":true,"message":""},
      "beginFound":true,"endFound":false,"content":"记者从建设单位获悉",
      "contentHtml":"&nbsp;&nbsp;&nbsp;&nbsp;记者从建设单位获悉","keywordsText":"none",
      "pictures":["http://127.0.0.1/1.jpg"],"charset":"gb2312","charsetReason":"http header",
      "warnings":["页面很长"]}],
    "yields":%2,"reason":"%3"}]})")
          .arg(site, QString::fromLatin1(yields ? "true" : "false"), yields ? QString() : QStringLiteral("没有链接"));
  return json.toUtf8();
}
