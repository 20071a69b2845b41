/*
 * Writes the reader's test configuration into the install tree that the base fixture prepares. The
 * constructor replaces Catalog.ini with kCatalogIni, run through gbk(). setReadIni rewrites
 * Read.ini whenever a test calls it. Both write whole files with CRLF line ends, so each call
 * replaces what an earlier one left.
 */
#include "tests/reader/readerfixture.h"

// The tree has two levels. Each catalog named under [Catalogs] has a section of the same name that
// lists its sub-categories. [UserCatalogs] and [Trash] stand apart from that tree.
const QString ReaderFixture::kCatalogIni = QStringLiteral("[Application]\r\n"
                                                          "Name=Vorn资讯\r\n"
                                                          "\r\n"
                                                          "[Catalogs]\r\n"
                                                          "新闻=新闻\r\n"
                                                          "体育=体育\r\n"
                                                          "\r\n"
                                                          "[新闻]\r\n"
                                                          "国内新闻=国内新闻\r\n"
                                                          "国际新闻=国际新闻\r\n"
                                                          "科技新闻=科技新闻\r\n"
                                                          "\r\n"
                                                          "[体育]\r\n"
                                                          "足球=足球\r\n"
                                                          "\r\n"
                                                          "[UserCatalogs]\r\n"
                                                          "收藏=收藏\r\n"
                                                          "存档=存档\r\n"
                                                          "\r\n"
                                                          "[Trash]\r\n"
                                                          "Trash=垃圾箱\r\n");

ReaderFixture::ReaderFixture() {
  // When the base fixture failed to prepare the tree, Catalog.ini is not written and the tree
  // stays as the base left it.
  if (!m_ok) return;
  writeFileBytes(m_install.path(QStringLiteral("Configuration/Catalog.ini")), gbk(kCatalogIni));
}

// show is written as 1 or 0. For example, setReadIni(true, 1) writes Show=1 and ShowTime=1 under
// [ShowTime]. The text is ASCII only, so toLatin1 loses nothing.
void ReaderFixture::setReadIni(bool show, int seconds) {
  writeFileBytes(m_install.path(QStringLiteral("Configuration/Read.ini")),
                 QStringLiteral("[ShowTime]\r\nShow=%1\r\nShowTime=%2\r\n").arg(show ? 1 : 0).arg(seconds).toLatin1());
}
