/*
 * parse() turns the text the user typed into two forms: a base URL in the form the transfer
 * library takes, and a form to show. It refuses an empty address, an unknown scheme, user info, a
 * query or a fragment, and says why in m_error. urlFor() appends a percent-encoded relative path
 * to that base.
 */
#include "ftp/uploadaddress.h"

#include <QUrl>

UploadAddress UploadAddress::parse(const QString& text) {
  UploadAddress a;
  QString s = text.trimmed();
  if (s.isEmpty()) {
    a.m_error = QStringLiteral("没有填写服务器地址");
    return a;
  }
  if (!s.contains(QStringLiteral("://"))) s.prepend(QStringLiteral("ftpes://"));
  const QUrl url(s, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  QString curlScheme = scheme;
  if (scheme == u"ftp") {
    a.m_protocol = Protocol::Ftp;
  } else if (scheme == u"ftps") {
    a.m_protocol = Protocol::FtpImplicitTls;
  } else if (scheme == u"ftpes") {
    a.m_protocol = Protocol::FtpExplicitTls;
    // The transfer library is given ftp here, and the FtpExplicitTls protocol value is what makes
    // the upload ask for TLS.
    curlScheme = QStringLiteral("ftp");
  } else if (scheme == u"sftp") {
    a.m_protocol = Protocol::Sftp;
  } else {
    a.m_error = QStringLiteral("服务器地址须以 ftp://、ftps://、ftpes:// 或 sftp:// 开头");
    return a;
  }
  if (!url.isValid() || url.host().isEmpty()) {
    a.m_error = QStringLiteral("服务器地址无效");
    return a;
  }
  // A password typed into the address would end up wherever the address is shown.
  if (!url.userInfo().isEmpty()) {
    a.m_error = QStringLiteral("请不要把用户名或密码写在服务器地址里，请填在用户名和密码栏中");
    return a;
  }
  if (url.hasQuery() || url.hasFragment()) {
    a.m_error = QStringLiteral("服务器地址无效");
    return a;
  }
  QString host = url.host(QUrl::FullyEncoded);
  // host() gives an IPv6 address without brackets, so they are put back: "::1" becomes "[::1]".
  if (host.contains(u':')) host = u'[' + host + u']';
  QString path = url.path(QUrl::FullyEncoded);
  if (!path.endsWith(u'/')) path += u'/';
  const QString port = url.port() > 0 ? u':' + QString::number(url.port()) : QString();
  a.m_base = curlScheme + QStringLiteral("://") + host + port + path;
  // The shown form keeps the typed scheme, so "ftpes" is shown while the base says ftp.
  a.m_display = scheme + QStringLiteral("://") + url.host() + port + url.path();
  return a;
}

QString UploadAddress::urlFor(const QString& relativePath) const {
  QString url = m_base;
  // Empty parts are dropped, so "a//b/" gives "a/b"; each part is encoded on its own, so "my
  // file.txt" becomes "my%20file.txt".
  const QStringList parts = relativePath.split(u'/', Qt::SkipEmptyParts);
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (i > 0) url += u'/';
    url += QString::fromLatin1(QUrl::toPercentEncoding(parts.at(i)));
  }
  return url;
}
