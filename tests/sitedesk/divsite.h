#pragma once

// A small news site built of divs, as today's sites are: a list page with navigation around
// its article links, and article pages whose body sits in a div with a share bar inside,
// between a menu, a side bar and a footer.
#include <QByteArray>
#include <QString>

namespace DivSite {

inline const QString kParagraphs[] = {
    QStringLiteral(
        "记者从建设单位获悉，我国首座跨海高铁大桥今天全线贯通，大桥全长二十多公里，采用分段预制拼装的方法建成，"
        "设计时速三百五十公里。"),
    QStringLiteral("大桥建成后，两岸城市之间的通行时间将由两个小时缩短到半个小时，沿线群众出行更加方便，区域经济联系也"
                   "将更加紧密。"),
    QStringLiteral(
        "建设者们克服了海上风大浪急、地质条件复杂等困难，创造了多项技术纪录，为今后同类工程积累了宝贵经验。"),
};

// The list page: its article links sit under /news/2024/.
inline QByteArray listPage() {
  return QStringLiteral(
             "<html><head><meta charset=\"utf-8\"><title>新闻列表</title></head><body>\n"
             "<div id=\"top\"><a href=\"/index.htm\">首页</a> <a href=\"/news/list.htm\">新闻</a> "
             "<a href=\"/about.htm\">关于我们</a> <a href=\"/contact.htm\">联系我们</a></div>\n"
             "<div class=\"list\"><ul>\n"
             "<li><a href=\"/news/2024/art1.htm\">我国首座跨海高铁大桥今天全线贯通运营</a> "
             "<span>2024-05-01</span></li>\n"
             "<li><a href=\"/news/2024/art2.htm\">沿海城市迎来今年第一场台风登陆预警</a> <span>2024-05-01</span></li>\n"
             "<li><a href=\"/news/2024/art3.htm\">新能源汽车产量连续三个月创下历史新高</a> "
             "<span>2024-04-30</span></li>\n"
             "</ul></div>\n"
             "<div id=\"footer\"><a href=\"/copyright.htm\">版权所有</a></div>\n"
             "</body></html>")
      .toUtf8();
}

// An article page; bodyAttributes are those of the body's div, extra stands after it.
inline QByteArray articlePage(const QString& title,
                              const QString& bodyAttributes = QStringLiteral("class=\"article-content\""),
                              const QString& extra = QString()) {
  QString paragraphs;
  for (const QString& p : kParagraphs)
    paragraphs += QStringLiteral("<p>") + p + QStringLiteral("</p>");
  return (QStringLiteral("<html><head><meta charset=\"utf-8\"><title>") + title +
          QStringLiteral("</title></head><body>\n"
                         "<div id=\"top\"><a href=\"/index.htm\">首页</a> <a href=\"/news/list.htm\">新闻</a> "
                         "<a href=\"/about.htm\">关于我们</a></div>\n"
                         "<div id=\"main\"><h1 class=\"title\">") +
          title + QStringLiteral("</h1>\n<div ") + bodyAttributes + QStringLiteral(">") + paragraphs +
          QStringLiteral("\n<div class=\"share\"><a href=\"/s/wx\">分享到微信</a> <a href=\"/s/wb\">分享到微博</a> "
                         "<a href=\"/s/qq\">分享到QQ空间</a></div>\n</div>") +
          extra +
          QStringLiteral(
              "</div>\n"
              "<div id=\"side\"><h3>热点</h3><ul><li><a href=\"/news/2024/h1.htm\">热点新闻一则标题比较长的</a></li>"
              "<li><a href=\"/news/2024/h2.htm\">热点新闻二则标题也比较长</a></li></ul></div>\n"
              "<div id=\"footer\">版权所有 © 示例新闻网 联系电话 010-12345678</div>\n"
              "</body></html>"))
      .toUtf8();
}

} // namespace DivSite
