#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

// GETs over HTTP and HTTPS through libcurl's multi interface, on a thread of its own. A
// response is read in blocks (headers included) and handed over whole, on the thread that
// owns the fetcher. Every fetch of one fetcher shares its connections and its cookies, and
// the requests carry the same headers the Qt network layer sends, so a server sees the
// same client either way. Errors are named the way the Qt network layer names them.
class WebFetch : public QObject {
  Q_OBJECT
public:
  struct Answer {
    QUrl url;            // the address that answered (after redirects, when followed)
    int status = 0;      // the HTTP status; 0 when no answer came
    QByteArray body;     // empty for a failed fetch
    QByteArray location; // the Location header as sent
    bool hasLocation = false;
    QByteArray contentType; // the Content-Type header (several joined by ", ")
    qint64 contentLength = -1;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    bool tooLarge = false; // the answer was or would have been larger than the cap
    QString errorText;     // a short reason for a log, without the address
  };
  struct Limits {
    qint64 maxBytes = 8 * 1024 * 1024;
    int stallMs = 0; // give up when nothing arrives for this long (0: never)
    // Redirects followed here, at most this many (0: none, the answer of a redirect comes
    // back as it is). Only to http: and https:, and never from https: back to http:.
    int redirects = 0;
  };
  using Done = std::function<void(const Answer&)>;

  explicit WebFetch(QObject* parent = nullptr);
  ~WebFetch() override;

  // Starts a GET of an http: or https: address and returns its ticket; done follows from the
  // event loop, unless the fetch is cancelled first.
  quint64 get(const QUrl& url, const Limits& limits, Done done);
  // Drops a fetch: its connection is closed and done never runs.
  void cancel(quint64 ticket);
  // The fetches not finished yet.
  [[nodiscard]] int running() const;
  // At most this many connections open at once (0: no limit, the default). Fetches beyond it
  // wait on the fetcher's thread and start there as soon as a connection is free, without a
  // round trip through the owner's event loop.
  void setMaxConnections(int connections);

  // Whether this fetcher serves the address (http: or https:).
  [[nodiscard]] static bool serves(const QUrl& url);

private:
  struct Private;
  std::unique_ptr<Private> d;
};
