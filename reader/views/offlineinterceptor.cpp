#include "reader/views/offlineinterceptor.h"

bool OfflineInterceptor::isLocal(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == u"file" || scheme == u"qrc" || scheme == u"data" || scheme == u"about" || scheme == u"blob";
}

void OfflineInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
  if (m_offline && !isLocal(info.requestUrl())) info.block(true);
}
