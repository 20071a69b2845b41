/*
 * Fetches one address synchronously. A local event loop waits for the first of three ends: the
 * reply finishing, the timer firing, or the download passing kMaxAnswerBytes. Afterwards the
 * timedOut flag and whether the reply finished tell these ends apart. Only a finished reply
 * without error reaches RowsetReader, together with the charset named in its Content-Type.
 */
#include "direct/remoterowset.h"
#include "direct/directlog.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

#include <memory>

namespace {

// Takes the charset parameter of a Content-Type, quoted or not: "text/xml; charset="utf-8"" gives
// utf-8, and a header without one gives an empty string.
QString charsetOf(const QByteArray& contentType) {
  static const QRegularExpression re(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                                     QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = re.match(QString::fromLatin1(contentType));
  return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

RemoteRowset::RemoteRowset(QNetworkAccessManager* network, int timeoutMs)
    : m_network(network), m_timeoutMs(timeoutMs) {}

std::optional<QList<RowsetRow>> RemoteRowset::open(const QUrl& address, QString* error) const {
  auto fail = [&](const QString& text) -> std::optional<QList<RowsetRow>> {
    qCWarning(lcDirect) << "bulletin request failed:" << text;
    if (error) *error = text;
    return std::nullopt;
  };
  if (!address.isValid() || address.host().isEmpty())
    return fail(QStringLiteral("The address %1 is not valid").arg(address.toString()));

  QNetworkRequest request(address);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  // The reply goes to deleteLater rather than being deleted at once, on every return path, aborted
  // or not.
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(m_network->get(request),
                                                                 [](QNetworkReply* r) { r->deleteLater(); });

  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  bool timedOut = false;
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    timedOut = true;
    loop.quit();
  });
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
    if (received > kMaxAnswerBytes) loop.quit();
  });
  timer.start(m_timeoutMs);
  // A reply that had already finished before the connect would not signal again, so the loop is
  // skipped for it. While the loop waits, user input stays queued.
  if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);

  if (timedOut) {
    reply->abort();
    return fail(QStringLiteral("The server at %1 did not answer within %2 seconds")
                    .arg(address.host())
                    .arg(m_timeoutMs / 1000));
  }
  // Not timed out yet still unfinished means the loop was left by the size limit.
  if (!reply->isFinished()) {
    reply->abort();
    return fail(QStringLiteral("The answer from %1 is too large").arg(address.host()));
  }
  if (reply->error() != QNetworkReply::NoError) return fail(reply->errorString());

  QString readError;
  auto rows = RowsetReader::read(reply->readAll(), charsetOf(reply->rawHeader("Content-Type")), &readError);
  if (!rows) return fail(readError);
  return rows;
}
