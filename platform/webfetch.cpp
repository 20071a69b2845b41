/*
 * Runs HTTP GETs on a worker thread through a libcurl multi handle and hands each answer back to
 * the owner's thread. get() records the fetch under a new ticket and posts a Request. Under the
 * mutex, the worker takes queued starts, cancels and a new connection limit, and turns each start
 * into a Transfer whose callbacks fill its Answer. A finished answer is queued to the owner's
 * event loop. There finished() either re-posts the same ticket to follow a redirect or runs the
 * caller's done. curl_multi_wakeup cuts short the worker's wait whenever new work is queued.
 */
#include "platform/webfetch.h"

#include <QLocale>
#include <QPointer>

#include <curl/curl.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Any curl code not listed here comes out as UnknownNetworkError.
QNetworkReply::NetworkError networkError(CURLcode code) {
  switch (code) {
  case CURLE_OK:
    return QNetworkReply::NoError;
  case CURLE_COULDNT_CONNECT:
    return QNetworkReply::ConnectionRefusedError;
  case CURLE_COULDNT_RESOLVE_HOST:
    return QNetworkReply::HostNotFoundError;
  case CURLE_COULDNT_RESOLVE_PROXY:
    return QNetworkReply::ProxyNotFoundError;
  case CURLE_OPERATION_TIMEDOUT:
    return QNetworkReply::TimeoutError;
  case CURLE_SSL_CONNECT_ERROR:
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_SSL_CERTPROBLEM:
  case CURLE_SSL_CIPHER:
  case CURLE_SSL_CACERT_BADFILE:
  case CURLE_SSL_ISSUER_ERROR:
  case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
  case CURLE_SSL_INVALIDCERTSTATUS:
    return QNetworkReply::SslHandshakeFailedError;
  case CURLE_GOT_NOTHING:
  case CURLE_RECV_ERROR:
  case CURLE_SEND_ERROR:
  case CURLE_PARTIAL_FILE:
    return QNetworkReply::RemoteHostClosedError;
  case CURLE_UNSUPPORTED_PROTOCOL:
    return QNetworkReply::ProtocolUnknownError;
  default:
    return QNetworkReply::UnknownNetworkError;
  }
}

// The language the Qt network layer asks for.
QByteArray acceptLanguage() {
  // For example, "de_DE" gives "de-DE,en,*", "en_GB" gives "en-GB,*", and the C locale gives
  // "en,*".
  const QString locale = QLocale::system().name().replace(u'_', u'-');
  if (locale == QLatin1String("C")) return "en,*";
  if (locale.startsWith(QLatin1String("en-"))) return (locale + QLatin1String(",*")).toLatin1();
  return (locale + QLatin1String(",en,*")).toLatin1();
}

// Only these five statuses are followed as redirects. Any other 3xx, 304 for one, comes back as it
// is.
bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

// One transfer on the fetcher's thread.
struct Transfer {
  quint64 ticket = 0;
  // Owned by the transfer from start() until release() either keeps it for reuse or cleans it up.
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  QUrl url;
  qint64 maxBytes = 0;
  WebFetch::Answer answer;
};

struct Request {
  quint64 ticket = 0;
  QUrl url;
  WebFetch::Limits limits;
};

struct WebFetch::Private {
  // The object whose thread runs finished(): the worker queues each answer to it.
  WebFetch* q = nullptr;
  // Shared with the fetcher's thread.
  std::mutex mutex;
  std::vector<Request> toStart;
  std::vector<quint64> toCancel;
  long maxConnections = -1; // a new limit for the fetcher's thread to set; -1: none pending
  bool quit = false;
  CURLM* multi = nullptr;
  CURLSH* share = nullptr;
  std::thread thread;
  QByteArray language;
  // Handles of finished transfers, kept for the next ones (fetcher's thread only): a handle
  // set anew costs less than one made anew.
  std::vector<CURL*> idle;

  // The owner's side.
  struct Pending {
    QUrl url;
    Limits limits;
    int redirects = 0;
    Done done;
  };
  // Owner's thread only. A ticket stays here across its redirects until done runs or cancel()
  // removes it.
  std::map<quint64, Pending> pending;
  quint64 nextTicket = 1;

  void post(const Request& request);
  void run();
  void start(std::map<quint64, std::unique_ptr<Transfer>>& transfers, const Request& request);
  void finished(quint64 ticket, Answer answer);
};

// Returning less than n makes curl abort the transfer with CURLE_WRITE_ERROR. For example, with an
// 8 MiB cap and 8 MiB less 100 bytes already read, a block of 200 bytes is refused whole.
static size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->answer.body.size() + qint64(n) > t->maxBytes) {
    t->answer.tooLarge = true;
    return 0;
  }
  t->answer.body.append(data, qsizetype(n));
  return n;
}

// curl calls this once per header line, status lines included, for every response on the way.
static size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  const QByteArray line = QByteArray::fromRawData(data, qsizetype(n)).trimmed();
  if (line.startsWith("HTTP/")) { // a new response (after an interim one)
    t->answer.location.clear();
    t->answer.hasLocation = false;
    t->answer.contentType.clear();
    t->answer.contentLength = -1;
    return n;
  }
  const qsizetype colon = line.indexOf(':');
  if (colon > 0) {
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "location") {
      t->answer.location = value;
      t->answer.hasLocation = true;
    } else if (name == "content-type") {
      // A second Content-Type header does not replace the first: the two are joined, giving
      // "text/html, text/plain".
      t->answer.contentType += (t->answer.contentType.isEmpty() ? "" : ", ") + value;
    } else if (name == "content-length") {
      bool ok = false;
      const qint64 length = value.toLongLong(&ok);
      if (ok) t->answer.contentLength = length;
      // What is announced larger than the cap is not read at all.
      if (ok && length > t->maxBytes) {
        t->answer.tooLarge = true;
        return 0;
      }
    }
  }
  return n;
}

// Runs on the worker thread. curl_easy_reset clears the options a reused handle kept from its
// previous transfer, so every option below is set again.
void WebFetch::Private::start(std::map<quint64, std::unique_ptr<Transfer>>& transfers, const Request& request) {
  auto transfer = std::make_unique<Transfer>();
  Transfer* t = transfer.get();
  t->ticket = request.ticket;
  t->url = request.url;
  t->maxBytes = request.limits.maxBytes;
  t->answer.url = request.url;
  CURL* easy = nullptr;
  if (idle.empty()) {
    easy = curl_easy_init();
  } else {
    easy = idle.back();
    idle.pop_back();
    curl_easy_reset(easy);
  }
  t->easy = easy;
  const QByteArray address = request.url.toEncoded();
  // curl copies string options, so the local address may go once this call returns.
  curl_easy_setopt(easy, CURLOPT_URL, address.constData());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps curl from using signals for its time-outs, which a process with other threads cannot
  // rely on.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Lets the completion message in run() find this Transfer from the bare handle.
  curl_easy_setopt(easy, CURLOPT_PRIVATE, t);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, t);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, t);
  // The Qt network layer uses no proxy unless told to, and sends these.
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "Mozilla/5.0");
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  // curl does not copy the header list: it stays with the transfer and is freed in release().
  t->headers = curl_slist_append(nullptr, ("Accept-Language: " + language).constData());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);
  curl_easy_setopt(easy, CURLOPT_SHARE, share);
  // An empty file name turns on the cookie engine without reading a file, so the shared cookies
  // are used and stored.
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
  // For example, stallMs 2500 gives a 2500 ms connect time-out. Less than one byte a second for 3
  // s (rounded up, at least 1) then ends the transfer with CURLE_OPERATION_TIMEDOUT.
  if (request.limits.stallMs > 0) {
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(request.limits.stallMs));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(std::max(1, (request.limits.stallMs + 999) / 1000)));
  }
  transfers.emplace(request.ticket, std::move(transfer));
  curl_multi_add_handle(multi, easy);
}

// At most 32 handles are kept for reuse; the rest are cleaned up. The Transfer itself goes when
// the caller erases it from its map.
static void release(CURLM* multi, Transfer* t, std::vector<CURL*>* keep = nullptr) {
  curl_multi_remove_handle(multi, t->easy);
  if (keep && keep->size() < 32)
    keep->push_back(t->easy);
  else
    curl_easy_cleanup(t->easy);
  curl_slist_free_all(t->headers);
}

void WebFetch::Private::run() {
  std::map<quint64, std::unique_ptr<Transfer>> transfers;
  for (;;) {
    std::vector<Request> starts;
    std::vector<quint64> cancels;
    long connections = -1;
    {
      std::lock_guard lock(mutex);
      if (quit) break;
      starts.swap(toStart);
      cancels.swap(toCancel);
      // Resetting to -1 applies each new limit once.
      connections = std::exchange(maxConnections, -1);
    }
    // The multi handle is set on its own thread only.
    if (connections >= 0) curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, connections);
    // Starts first: a fetch cancelled right after it was asked for is then found and dropped.
    for (const Request& request : starts)
      start(transfers, request);
    for (const quint64 ticket : cancels) {
      const auto it = transfers.find(ticket);
      if (it == transfers.end()) continue;
      // A cancelled handle is not kept: release() gets no list, so its connection state goes with
      // it.
      release(multi, it->second.get());
      transfers.erase(it);
    }
    int running = 0;
    // Drives every transfer as far as it can go without blocking.
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
      if (!t) continue;
      const CURLcode code = message->data.result;
      long status = 0;
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
      Answer answer = std::move(t->answer);
      answer.status = int(status);
      if (code != CURLE_OK) {
        answer.body.clear();
        // A too-large answer keeps NoError and the status it got, with an empty body. tooLarge
        // tells it apart from a failure.
        if (!answer.tooLarge) {
          answer.error = networkError(code);
          answer.errorText = QString::fromUtf8(curl_easy_strerror(code));
          // A connection closed before any answer came counts as no answer.
          if (code != CURLE_PARTIAL_FILE && code != CURLE_WRITE_ERROR) answer.status = 0;
        }
      }
      const quint64 ticket = t->ticket;
      // A handle that finished is kept for the next start.
      release(multi, t, &idle);
      transfers.erase(ticket);
      // The answer is moved into the call, and finished() runs from the owner's event loop.
      QMetaObject::invokeMethod(
          q, [this, ticket, answer = std::move(answer)]() mutable { finished(ticket, std::move(answer)); },
          Qt::QueuedConnection);
    }
    // Waits up to one second for socket activity, or until post, cancel, setMaxConnections or the
    // destructor wakes it.
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  // On quit, transfers still running are dropped without queuing any answer.
  for (auto& [ticket, t] : transfers)
    release(multi, t.get());
  for (CURL* easy : idle)
    curl_easy_cleanup(easy);
  idle.clear();
}

void WebFetch::Private::post(const Request& request) {
  bool wake = false;
  {
    std::lock_guard lock(mutex);
    // The thread takes every waiting request when it wakes: one wake-up serves them all.
    wake = toStart.empty();
    toStart.push_back(request);
  }
  if (wake) curl_multi_wakeup(multi);
}

// Runs on the owner's thread. An answer for a ticket no longer pending is dropped, so a cancel
// that crossed a finished transfer still means done never runs.
void WebFetch::Private::finished(quint64 ticket, Answer answer) {
  const auto it = pending.find(ticket);
  if (it == pending.end()) return; // cancelled meanwhile
  Pending& p = it->second;
  if (p.limits.redirects > 0 && answer.error == QNetworkReply::NoError && !answer.tooLarge &&
      isRedirect(answer.status) && answer.hasLocation) {
    const QUrl target = p.url.resolved(QUrl(QString::fromUtf8(answer.location), QUrl::TolerantMode));
    const bool downgrade = p.url.scheme() == QLatin1String("https") && target.scheme() == QLatin1String("http");
    // With redirects set to 2, the third redirect fails here. The count is kept across the
    // re-posts of one ticket.
    if (++p.redirects > p.limits.redirects) {
      answer.error = QNetworkReply::TooManyRedirectsError;
      answer.errorText = QStringLiteral("too many redirects");
    } else if (!serves(target) || downgrade) {
      answer.error = QNetworkReply::InsecureRedirectError;
      answer.errorText = QStringLiteral("redirect refused");
    } else {
      p.url = target;
      // The same ticket goes back to the worker, and its pending entry stays, so cancel() still
      // reaches it.
      post({ticket, target, p.limits});
      return;
    }
    answer.body.clear();
  }
  // The entry is gone before done runs. A cancel of this ticket from the handler then does
  // nothing, and a get() from it cannot disturb the map being walked.
  Done done = std::move(p.done);
  pending.erase(it);
  // The handler may start or cancel other fetches.
  done(answer);
}

// curl_global_init runs once per process, and the multi and share handles exist before the thread
// that uses them starts.
WebFetch::WebFetch(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  d->q = this;
  d->language = acceptLanguage();
  d->multi = curl_multi_init();
  // Pages and pictures of one site come from a handful of hosts: connections are kept for reuse.
  curl_multi_setopt(d->multi, CURLMOPT_MAXCONNECTS, 32L);
  d->share = curl_share_init();
  // Only the fetcher's own thread uses the shared cookies, so no lock is needed.
  curl_share_setopt(d->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  curl_share_setopt(d->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  d->thread = std::thread([p = d.get()] { p->run(); });
}

// quit is set under the lock and then the wait is woken. The thread is joined before multi and
// share are cleaned up, since its last release() still uses them.
WebFetch::~WebFetch() {
  {
    std::lock_guard lock(d->mutex);
    d->quit = true;
  }
  curl_multi_wakeup(d->multi);
  d->thread.join();
  curl_multi_cleanup(d->multi);
  curl_share_cleanup(d->share);
}

// Tickets start at 1 and only grow, so none is given twice by one fetcher.
quint64 WebFetch::get(const QUrl& url, const Limits& limits, Done done) {
  const quint64 ticket = d->nextTicket++;
  d->pending.emplace(ticket, Private::Pending{url, limits, 0, std::move(done)});
  d->post({ticket, url, limits});
  return ticket;
}

// Only a fetch still pending is forwarded to the worker. A ticket already finished, or never
// given, changes nothing.
void WebFetch::cancel(quint64 ticket) {
  if (d->pending.erase(ticket) == 0) return;
  {
    std::lock_guard lock(d->mutex);
    d->toCancel.push_back(ticket);
  }
  curl_multi_wakeup(d->multi);
}

// A fetch that is following a redirect still counts.
int WebFetch::running() const {
  return int(d->pending.size());
}

void WebFetch::setMaxConnections(int connections) {
  {
    std::lock_guard lock(d->mutex);
    // A negative count becomes 0, which curl takes as no limit.
    d->maxConnections = std::max(0, connections);
  }
  curl_multi_wakeup(d->multi);
}

bool WebFetch::serves(const QUrl& url) {
  return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}
