#include "platform/hiddenbrowser.h"
#include "platform/platformlog.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace {

constexpr int kMaxRedirects = 10;

bool isWebScheme(const QString& scheme) {
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The address Navigate was given, as a request. An address without a scheme is taken
// the way a user types it ("www.example.com/list.htm", "/home/me/page.htm").
QUrl requestAddress(const QString& text) {
  const QString trimmed = text.trimmed();
  const QUrl url(trimmed, QUrl::TolerantMode);
  if (url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1) return url;
  return QUrl::fromUserInput(trimmed);
}

} // namespace

struct HiddenBrowser::Private {
  HiddenBrowser* q = nullptr;
  QNetworkAccessManager* manager = nullptr;
  QPointer<QNetworkReply> reply;
  QTimer deadline; // the whole load, redirects included
  QTimer settle;   // between parsing and announcing
  int timeoutMs = 30000;
  qint64 maxBytes = 8 * 1024 * 1024;
  int settleMs = 0;
  int redirects = 0;
  QString requested; // the address as Navigate got it
  QUrl current;      // the address being fetched now
  QByteArray body;
  QString finalUrl;
  // A parsed page waiting for the settle pause.
  std::shared_ptr<const HtmlDocument> ready;
  QString readyFinalUrl;

  void start(const QUrl& url);
  void onReadyRead();
  void onFinished();
  void fail(const QString& why);
  void complete(std::shared_ptr<const HtmlDocument> document);
  void releaseReply();
  void announce();
};

void HiddenBrowser::Private::releaseReply() {
  if (!reply) return;
  QNetworkReply* r = reply;
  reply = nullptr;
  QObject::disconnect(r, nullptr, q, nullptr);
  if (r->isRunning()) r->abort();
  r->deleteLater();
}

void HiddenBrowser::Private::start(const QUrl& url) {
  current = url;
  body.clear();
  QNetworkRequest request(url);
  // Redirects are followed here, so that their number and their targets are checked.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  reply = manager->get(request);
  QNetworkReply* r = reply;
  QObject::connect(r, &QNetworkReply::metaDataChanged, q, [this, r] {
    if (r != reply) return;
    const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > maxBytes) fail(QStringLiteral("page larger than the size cap"));
  });
  QObject::connect(r, &QNetworkReply::readyRead, q, [this, r] {
    if (r == reply) onReadyRead();
  });
  QObject::connect(r, &QNetworkReply::finished, q, [this, r] {
    if (r == reply) onFinished();
  });
}

void HiddenBrowser::Private::onReadyRead() {
  body += reply->readAll();
  if (body.size() > maxBytes) fail(QStringLiteral("page larger than the size cap"));
}

void HiddenBrowser::Private::onFinished() {
  QNetworkReply* r = reply;
  body += r->readAll();
  const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status >= 300 && status < 400 && r->hasRawHeader("Location")) {
    const QUrl target = current.resolved(QUrl(QString::fromUtf8(r->rawHeader("Location")), QUrl::TolerantMode));
    releaseReply();
    if (++redirects > kMaxRedirects) return fail(QStringLiteral("too many redirects"));
    // A web server may send the browser to another web address, never to a local file.
    if (!target.isValid() || !isWebScheme(target.scheme()))
      return fail(QStringLiteral("redirect to %1 refused").arg(target.toString(QUrl::RemoveUserInfo)));
    start(target);
    return;
  }
  // The error text of the network layer may carry the address with its user and password.
  if (r->error() != QNetworkReply::NoError)
    return fail(status ? QStringLiteral("HTTP status %1").arg(status)
                       : QStringLiteral("network error %1").arg(r->error()));
  if (body.size() > maxBytes) return fail(QStringLiteral("page larger than the size cap"));
  const QString contentType = QString::fromLatin1(r->rawHeader("Content-Type"));
  const QString address = current.toString(QUrl::FullyEncoded);
  releaseReply();
  const QByteArray bytes = std::exchange(body, {});
  QString encoding;
  const QString text = decodePage(bytes, contentType, &encoding);
  complete(std::make_shared<const HtmlDocument>(text, address, encoding));
}

void HiddenBrowser::Private::fail(const QString& why) {
  qCInfo(lcBrowser) << "page" << current.toString(QUrl::RemoveUserInfo) << "failed:" << why;
  releaseReply();
  body.clear();
  complete(std::make_shared<const HtmlDocument>(current.toString(QUrl::FullyEncoded)));
}

void HiddenBrowser::Private::complete(std::shared_ptr<const HtmlDocument> document) {
  deadline.stop();
  ready = std::move(document);
  readyFinalUrl = current.toString(QUrl::FullyEncoded);
  // Always announced from the event loop, never from inside Navigate.
  settle.start(settleMs);
}

void HiddenBrowser::Private::announce() {
  std::shared_ptr<const HtmlDocument> document = std::move(ready);
  ready.reset();
  if (!document) return;
  finalUrl = readyFinalUrl;
  const QString url = requested;
  // A handler may navigate again at once; nothing of this load is used after the signal.
  Q_EMIT q->DocumentComplete(document, url);
}

HiddenBrowser::HiddenBrowser(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {
  qRegisterMetaType<std::shared_ptr<const HtmlDocument>>();
  d->q = this;
  d->manager = new QNetworkAccessManager(this);
  d->deadline.setSingleShot(true);
  d->settle.setSingleShot(true);
  connect(&d->deadline, &QTimer::timeout, this, [this] { d->fail(QStringLiteral("time-out")); });
  connect(&d->settle, &QTimer::timeout, this, [this] { d->announce(); });
}

HiddenBrowser::~HiddenBrowser() {
  Stop();
}

void HiddenBrowser::setTimeoutMs(int ms) {
  d->timeoutMs = ms;
}
void HiddenBrowser::setMaxBytes(qint64 bytes) {
  d->maxBytes = bytes;
}
void HiddenBrowser::setSettleMs(int ms) {
  d->settleMs = std::max(0, ms);
}

void HiddenBrowser::Navigate(const QString& url) {
  Stop();
  d->requested = url;
  d->redirects = 0;
  const QUrl address = requestAddress(url);
  d->current = address;
  if (d->timeoutMs > 0) d->deadline.start(d->timeoutMs);
  const QString scheme = address.scheme();
  if (!address.isValid() || !(isWebScheme(scheme) || scheme == QLatin1String("file"))) {
    d->fail(QStringLiteral("address not supported"));
    return;
  }
  d->start(address);
}

void HiddenBrowser::Stop() {
  d->releaseReply();
  d->deadline.stop();
  d->settle.stop();
  d->ready.reset();
  d->body.clear();
}

QString HiddenBrowser::finalUrl() const {
  return d->finalUrl;
}
