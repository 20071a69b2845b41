/*
 * Loads pages for HiddenBrowser, each under a ticket that keys a PageLoad in loads. begin sends
 * the address to the script renderer, to the libcurl fetcher (web addresses) or to the Qt network
 * layer (file: addresses, or all of them when QtNetwork is chosen). Answers pass the redirect and
 * size checks, then are decoded and parsed on the parsers pool. The result comes back to the event
 * loop, where complete stores it and starts the settle timer, and announce then emits it. Failures
 * take the same path as LoadFailure documents. Every callback looks its load up by ticket, so a
 * load erased by cancel drops any late callback.
 */
#include "platform/hiddenbrowser.h"
#include "platform/platformlog.h"
#include "platform/scriptrenderer.h"
#include "platform/webfetch.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <map>
#include <vector>

namespace {

// redirect increments the count before comparing, so ten redirects are followed and the eleventh
// fails.
constexpr int kMaxRedirects = 10;
// A renderer ends a page at its time-out itself; this is only for a renderer that stops answering.
constexpr int kRenderGraceMs = 10000;

// Shared by every browser in the program; each Private copies it when constructed, so
// setDefaultRendererFactory only reaches browsers made afterwards.
HiddenBrowser::RendererFactory& defaultRendererFactory() {
  static HiddenBrowser::RendererFactory factory;
  return factory;
}

bool isWebScheme(const QString& scheme) {
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The address Navigate was given, as a request. An address without a scheme is taken
// the way a user types it ("www.example.com/list.htm", "/home/me/page.htm").
QUrl requestAddress(const QString& text) {
  const QString trimmed = text.trimmed();
  const QUrl url(trimmed, QUrl::TolerantMode);
  // A one-letter scheme, such as a drive letter "C:/page.htm" parses into, is not taken as a
  // scheme and falls to fromUserInput.
  if (url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1) return url;
  return QUrl::fromUserInput(trimmed);
}

} // namespace

// One page being loaded: its request, its redirects, its deadline, then its parse.
struct PageLoad {
  // The key of this load in Private::loads; every signal and timer reaches the load through it
  // rather than through a pointer.
  quint64 ticket = 0;
  QPointer<QNetworkReply> reply; // a file: address
  quint64 fetch = 0;             // an http: or https: address, fetched by the web fetcher
  QTimer deadline;               // the whole load, redirects and parse included
  QTimer settle;                 // between parsing and announcing
  // Counts redirects across both clients, since start reuses the same load for each hop.
  int redirects = 0;
  QString requested; // the address as it was given
  QUrl current;      // the address being fetched now
  // Gathered by the Qt reply only; libcurl answers arrive whole.
  QByteArray body;
  bool parsing = false;
  bool rendered = false; // handed to the renderer
  // The document waiting out the settle timer; null until complete, so announce emits nothing
  // without it.
  std::shared_ptr<const HtmlDocument> ready;
};

struct HiddenBrowser::Private {
  HiddenBrowser* q = nullptr;
  QNetworkAccessManager* manager = nullptr;
  WebFetch* web = nullptr;
  WebClient client = WebClient::Curl;
  QThreadPool parsers;
  // Owns each load; erasing an entry is what cancels it, and every callback checks here first.
  std::map<quint64, std::unique_ptr<PageLoad>> loads;
  quint64 nextTicket = 1;
  quint64 navigation = 0; // the ticket of Navigate's load, 0 when none
  int timeoutMs = 30000;
  qint64 maxBytes = kDefaultMaxBytes;
  int settleMs = 0;
  QString finalUrl;
  bool render = false;
  bool renderPictures = false;
  RendererFactory rendererFactory = defaultRendererFactory();
  std::unique_ptr<ScriptRenderer> renderer;
  bool warnedNoRenderer = false;
  int rendererStarts = 0;

  PageLoad* find(quint64 ticket) {
    const auto it = loads.find(ticket);
    return it == loads.end() ? nullptr : it->second.get();
  }
  quint64 begin(const QString& url);
  void start(PageLoad* load, const QUrl& url);
  void onReadyRead(PageLoad* load);
  void onFinished(PageLoad* load);
  void onAnswer(PageLoad* load, const WebFetch::Answer& answer);
  void redirect(PageLoad* load, const QString& location);
  void parse(PageLoad* load, QByteArray bytes, QString contentType, QString address);
  void parseText(PageLoad* load, QString text, QString encoding, QString charsetSource, QString address);
  bool startRender(PageLoad* load, const QUrl& url);
  void onRendered(quint64 ticket, const RenderedPage& page);
  void fail(PageLoad* load, const QString& why);
  void complete(PageLoad* load, std::shared_ptr<const HtmlDocument> document);
  void releaseReply(PageLoad* load);
  void announce(quint64 ticket);
  void cancel(quint64 ticket);
};

// Stops whichever source feeds the load: the libcurl fetch, the renderer or the Qt reply. The
// reply is disconnected before abort, because abort emits finished and would otherwise reach
// onFinished. It is deleted later because this may run inside one of its own signals.
void HiddenBrowser::Private::releaseReply(PageLoad* load) {
  if (load->fetch) web->cancel(std::exchange(load->fetch, 0));
  if (load->rendered && renderer) renderer->cancel(load->ticket);
  load->rendered = false;
  if (!load->reply) return;
  QNetworkReply* r = load->reply;
  load->reply = nullptr;
  QObject::disconnect(r, nullptr, q, nullptr);
  if (r->isRunning()) r->abort();
  r->deleteLater();
}

void HiddenBrowser::Private::cancel(quint64 ticket) {
  const auto it = loads.find(ticket);
  if (it == loads.end()) return;
  releaseReply(it->second.get());
  // A parse under way finishes on its thread and finds no load to hand its document to.
  loads.erase(it);
}

// Even an address refused at once completes through the settle timer. So the announcement comes
// after Navigate has stored the returned ticket in navigation, and announce can match it.
quint64 HiddenBrowser::Private::begin(const QString& url) {
  const quint64 ticket = nextTicket++;
  auto owned = std::make_unique<PageLoad>();
  PageLoad* load = owned.get();
  load->ticket = ticket;
  load->requested = url;
  loads.emplace(ticket, std::move(owned));
  load->deadline.setSingleShot(true);
  load->settle.setSingleShot(true);
  QObject::connect(&load->deadline, &QTimer::timeout, q, [this, ticket] {
    if (PageLoad* l = find(ticket)) fail(l, QStringLiteral("time-out"));
  });
  QObject::connect(&load->settle, &QTimer::timeout, q, [this, ticket] { announce(ticket); });
  const QUrl address = requestAddress(url);
  load->current = address;
  // startRender restarts this deadline with kRenderGraceMs added; timeoutMs of 0 or less leaves a
  // load without a deadline.
  if (timeoutMs > 0) load->deadline.start(timeoutMs);
  const QString scheme = address.scheme();
  if (!address.isValid() || !(isWebScheme(scheme) || scheme == QLatin1String("file")))
    fail(load, QStringLiteral("address not supported"));
  else if (!(render && startRender(load, address)))
    start(load, address);
  return ticket;
}

// Starts the renderer lazily on the first rendered load and warns only once when none can be made.
// Returning false makes begin fetch the page as served.
bool HiddenBrowser::Private::startRender(PageLoad* load, const QUrl& url) {
  if (!renderer) {
    if (rendererFactory) renderer = rendererFactory();
    if (!renderer) {
      if (!std::exchange(warnedNoRenderer, true))
        qCWarning(lcBrowser) << "pages cannot be rendered in this program; they are read as served";
      return false;
    }
    ++rendererStarts;
    qCInfo(lcBrowser) << "renderer started";
    // Queued, so onRendered always runs from the event loop, even if the renderer reports from
    // inside render().
    QObject::connect(
        renderer.get(), &ScriptRenderer::rendered, q,
        [this](quint64 ticket, const RenderedPage& page) { onRendered(ticket, page); }, Qt::QueuedConnection);
  }
  load->rendered = true;
  if (timeoutMs > 0) load->deadline.start(timeoutMs + kRenderGraceMs);
  renderer->render(load->ticket, RenderRequest{url, timeoutMs, renderPictures});
  return true;
}

// Ignored when the load is gone, was released from the renderer, or is already parsing. A failure
// reported by the renderer fails the load.
void HiddenBrowser::Private::onRendered(quint64 ticket, const RenderedPage& page) {
  PageLoad* load = find(ticket);
  if (!load || !load->rendered || load->parsing) return;
  load->rendered = false;
  if (!page.failure.isEmpty()) return fail(load, page.failure);
  const QUrl final(page.url);
  // The top frame follows its own redirects to web addresses only; a local file is read only
  // when it was the address asked for.
  const bool fileAsked = load->current.scheme() == QLatin1String("file");
  if (final.isValid() && !isWebScheme(final.scheme()) && !(fileAsked && final == load->current))
    return fail(load, QStringLiteral("redirect to %1 refused").arg(final.toString(QUrl::RemoveUserInfo)));
  if (final.isValid()) load->current = final;
  // The cap is checked on the UTF-8 size of the rendered text, since no bytes were fetched.
  if (qint64(page.html.toUtf8().size()) > maxBytes) return fail(load, QStringLiteral("page larger than the size cap"));
  if (!page.settled)
    qCWarning(lcBrowser) << "page" << load->current.toString(QUrl::RemoveUserInfo)
                         << "did not settle before its time-out; read as it stood";
  parseText(load, page.html, page.encoding, QStringLiteral("rendered"), load->current.toString(QUrl::FullyEncoded));
}

// Called for the first request and again for each redirect; body is cleared so a redirect's body
// is not kept.
void HiddenBrowser::Private::start(PageLoad* load, const QUrl& url) {
  load->current = url;
  load->body.clear();
  const quint64 ticket = load->ticket;
  // Web pages come through libcurl, which reads an answer in blocks; local files through Qt.
  if (client == WebClient::Curl && WebFetch::serves(url)) {
    WebFetch::Limits limits;
    limits.maxBytes = maxBytes;
    load->fetch = web->get(url, limits, [this, ticket](const WebFetch::Answer& answer) {
      if (PageLoad* l = find(ticket)) {
        l->fetch = 0;
        onAnswer(l, answer);
      }
    });
    return;
  }
  QNetworkRequest request(url);
  // Redirects are followed here, so that their number and their targets are checked.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  load->reply = manager->get(request);
  QNetworkReply* r = load->reply;
  // Each lambda captures its own reply and compares it to l->reply, so a reply left behind by a
  // redirect or release cannot act on the load. The Content-Length check fails a page before any
  // of its body is read.
  QObject::connect(r, &QNetworkReply::metaDataChanged, q, [this, r, ticket] {
    PageLoad* l = find(ticket);
    if (!l || r != l->reply) return;
    const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > maxBytes) fail(l, QStringLiteral("page larger than the size cap"));
  });
  QObject::connect(r, &QNetworkReply::readyRead, q, [this, r, ticket] {
    PageLoad* l = find(ticket);
    if (l && r == l->reply) onReadyRead(l);
  });
  QObject::connect(r, &QNetworkReply::finished, q, [this, r, ticket] {
    PageLoad* l = find(ticket);
    if (l && r == l->reply) onFinished(l);
  });
}

void HiddenBrowser::Private::onReadyRead(PageLoad* load) {
  load->body += load->reply->readAll();
  // fail releases and disconnects the reply, so no further data of this page is read.
  if (load->body.size() > maxBytes) fail(load, QStringLiteral("page larger than the size cap"));
}

void HiddenBrowser::Private::onFinished(PageLoad* load) {
  QNetworkReply* r = load->reply;
  load->body += r->readAll();
  const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // A 3xx without a Location header is not a redirect and goes on to the error and size checks
  // like any answer.
  if (status >= 300 && status < 400 && r->hasRawHeader("Location")) {
    const QString location = QString::fromUtf8(r->rawHeader("Location"));
    releaseReply(load);
    return redirect(load, location);
  }
  // The error text of the network layer may carry the address with its user and password.
  if (r->error() != QNetworkReply::NoError)
    return fail(load, status ? QStringLiteral("HTTP status %1").arg(status)
                             : QStringLiteral("network error %1").arg(r->error()));
  if (load->body.size() > maxBytes) return fail(load, QStringLiteral("page larger than the size cap"));
  // Read before releaseReply, which clears load->reply and schedules the reply's deletion.
  const QString contentType = QString::fromLatin1(r->rawHeader("Content-Type"));
  const QString address = load->current.toString(QUrl::FullyEncoded);
  releaseReply(load);
  parse(load, std::exchange(load->body, {}), contentType, address);
}

void HiddenBrowser::Private::redirect(PageLoad* load, const QString& location) {
  // Relative locations resolve against the address fetched now, not the one first asked for.
  const QUrl target = load->current.resolved(QUrl(location, QUrl::TolerantMode));
  if (++load->redirects > kMaxRedirects) return fail(load, QStringLiteral("too many redirects"));
  // A web server may send the browser to another web address, never to a local file.
  if (!target.isValid() || !isWebScheme(target.scheme()))
    return fail(load, QStringLiteral("redirect to %1 refused").arg(target.toString(QUrl::RemoveUserInfo)));
  start(load, target);
}

// The same checks, in the same order, as for an answer of the Qt network layer.
void HiddenBrowser::Private::onAnswer(PageLoad* load, const WebFetch::Answer& answer) {
  // Unlike the Qt path, a status of 400 or above fails here even when answer.error reports no
  // error.
  if (answer.tooLarge) return fail(load, QStringLiteral("page larger than the size cap"));
  const int status = answer.status;
  if (status >= 300 && status < 400 && answer.hasLocation) return redirect(load, QString::fromUtf8(answer.location));
  if (answer.error != QNetworkReply::NoError || status >= 400)
    return fail(load, status ? QStringLiteral("HTTP status %1").arg(status)
                             : QStringLiteral("network error %1").arg(answer.error));
  parse(load, answer.body, QString::fromLatin1(answer.contentType), load->current.toString(QUrl::FullyEncoded));
}

namespace {

// The document of decoded page text, or why it is refused.
std::shared_ptr<const HtmlDocument> buildDocument(const QString& text, const QString& address, const QString& encoding,
                                                  const QString& charsetSource, QString* refusal) {
  // nestingDepth stops counting once it passes the limit, so any result above kMaxNestingDepth
  // (say 4097) refuses the page without building a tree.
  const int depth = HtmlDocument::nestingDepth(text, HtmlDocument::kMaxNestingDepth);
  if (depth > HtmlDocument::kMaxNestingDepth) {
    *refusal = QStringLiteral("elements nested deeper than %1 levels").arg(HtmlDocument::kMaxNestingDepth);
    return nullptr;
  }
  return std::make_shared<const HtmlDocument>(text, address, encoding, charsetSource);
}

} // namespace

// The bytes, header and address are moved into the task, so the worker touches no PageLoad. Only
// the returned lambda, run on the browser's thread, looks the load up by ticket. Clearing parsing
// in fail or releaseRenderer discards a result still on its way.
void HiddenBrowser::Private::parse(PageLoad* load, QByteArray bytes, QString contentType, QString address) {
  load->parsing = true;
  const quint64 ticket = load->ticket;
  HiddenBrowser* browser = q;
  parsers.start([this, browser, ticket, bytes = std::move(bytes), contentType = std::move(contentType),
                 address = std::move(address)] {
    QString encoding;
    QString charsetSource;
    // Decoding happens on the worker too, since it may have to detect the charset of the whole
    // page.
    const QString text = decodePage(bytes, contentType, &encoding, &charsetSource);
    QString refusal;
    std::shared_ptr<const HtmlDocument> document = buildDocument(text, address, encoding, charsetSource, &refusal);
    // The browser waits for its parsers before it goes, so it is still there.
    QMetaObject::invokeMethod(
        browser,
        [this, ticket, document = std::move(document), refusal] {
          PageLoad* l = find(ticket);
          if (!l || !l->parsing) return; // cancelled or timed out meanwhile
          l->parsing = false;
          if (!refusal.isEmpty()) return fail(l, refusal);
          complete(l, document);
        },
        Qt::QueuedConnection);
  });
}

// Like parse, for text the renderer has already decoded, so only the tree is built on the worker.
void HiddenBrowser::Private::parseText(PageLoad* load, QString text, QString encoding, QString charsetSource,
                                       QString address) {
  load->parsing = true;
  const quint64 ticket = load->ticket;
  HiddenBrowser* browser = q;
  parsers.start([this, browser, ticket, text = std::move(text), encoding = std::move(encoding),
                 charsetSource = std::move(charsetSource), address = std::move(address)] {
    QString refusal;
    std::shared_ptr<const HtmlDocument> document = buildDocument(text, address, encoding, charsetSource, &refusal);
    QMetaObject::invokeMethod(
        browser,
        [this, ticket, document = std::move(document), refusal] {
          PageLoad* l = find(ticket);
          if (!l || !l->parsing) return;
          l->parsing = false;
          if (!refusal.isEmpty()) return fail(l, refusal);
          complete(l, document);
        },
        Qt::QueuedConnection);
  });
}

// Clears parsing so a parse still running finds its result unwanted. The load still completes,
// with an empty document that records why.
void HiddenBrowser::Private::fail(PageLoad* load, const QString& why) {
  qCInfo(lcBrowser) << "page" << load->current.toString(QUrl::RemoveUserInfo) << "failed:" << why;
  releaseReply(load);
  load->body.clear();
  load->parsing = false;
  complete(load, std::make_shared<const HtmlDocument>(load->current.toString(QUrl::FullyEncoded),
                                                      HtmlDocument::LoadFailure{why}));
}

// Stopping the deadline keeps a time-out from failing a load that is only waiting out its settle
// pause. A settleMs of 0 still goes through the event loop.
void HiddenBrowser::Private::complete(PageLoad* load, std::shared_ptr<const HtmlDocument> document) {
  load->deadline.stop();
  load->ready = std::move(document);
  // Always announced from the event loop, never from inside Navigate or Load.
  load->settle.start(settleMs);
}

void HiddenBrowser::Private::announce(quint64 ticket) {
  const auto it = loads.find(ticket);
  if (it == loads.end()) return;
  // The load is taken out of the map before the signal, so a handler that calls Navigate, Load or
  // Stop cannot reach or cancel it.
  std::unique_ptr<PageLoad> load = std::move(it->second);
  loads.erase(it);
  if (!load->ready) return;
  const QString url = load->requested;
  // A handler may load again at once; nothing of this load is used after the signal.
  if (ticket == navigation) {
    navigation = 0;
    finalUrl = load->current.toString(QUrl::FullyEncoded);
    Q_EMIT q->DocumentComplete(load->ready, url);
  } else {
    Q_EMIT q->PageLoaded(ticket, load->ready, url);
  }
}

HiddenBrowser::HiddenBrowser(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {
  // Registered so both types can travel through the queued connections used for rendered pages and
  // finished parses.
  qRegisterMetaType<std::shared_ptr<const HtmlDocument>>();
  qRegisterMetaType<RenderedPage>();
  d->q = this;
  d->manager = new QNetworkAccessManager(this);
  d->web = new WebFetch(this);
  // At least two parse threads, even where Qt reports one core.
  d->parsers.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
}

HiddenBrowser::~HiddenBrowser() {
  // Stop cancels every load first, so no result found later has a load to go to. waitForDone then
  // keeps Private alive until every worker has finished.
  Stop();
  d->renderer.reset();
  // The depth limit keeps every parse short.
  d->parsers.waitForDone();
}

void HiddenBrowser::setTimeoutMs(int ms) {
  d->timeoutMs = ms;
}
void HiddenBrowser::setMaxBytes(qint64 bytes) {
  d->maxBytes = bytes;
}
void HiddenBrowser::setSettleMs(int ms) {
  // Negative pauses become 0, the value QTimer gets in complete.
  d->settleMs = std::max(0, ms);
}
void HiddenBrowser::setWebClient(WebClient client) {
  d->client = client;
}

void HiddenBrowser::Navigate(const QString& url) {
  // Only the previous Navigate load is cancelled; loads started with Load go on.
  if (d->navigation) d->cancel(d->navigation);
  d->navigation = 0;
  d->navigation = d->begin(url);
}

quint64 HiddenBrowser::Load(const QString& url) {
  return d->begin(url);
}

void HiddenBrowser::Stop() {
  // The tickets are copied first because cancel erases entries from loads while they would be
  // iterated.
  std::vector<quint64> tickets;
  for (const auto& [ticket, load] : d->loads)
    tickets.push_back(ticket);
  for (const quint64 ticket : tickets)
    d->cancel(ticket);
  d->navigation = 0;
}

QString HiddenBrowser::finalUrl() const {
  return d->finalUrl;
}

void HiddenBrowser::setRenderScripts(bool render, bool pictures) {
  d->render = render;
  d->renderPictures = pictures;
}

bool HiddenBrowser::renderScripts() const {
  return d->render;
}

void HiddenBrowser::setRendererFactory(RendererFactory factory) {
  d->rendererFactory = std::move(factory);
}

void HiddenBrowser::setDefaultRendererFactory(RendererFactory factory) {
  defaultRendererFactory() = std::move(factory);
}

bool HiddenBrowser::canRender() {
  return bool(defaultRendererFactory());
}

// Cancels only the loads waiting on the renderer. If Navigate's load was one of them, navigation
// is cleared so a later announcement cannot match a stale ticket.
void HiddenBrowser::releaseRenderer() {
  if (!d->renderer) return;
  std::vector<quint64> rendered;
  for (const auto& [ticket, load] : d->loads)
    if (load->rendered) rendered.push_back(ticket);
  for (const quint64 ticket : rendered)
    d->cancel(ticket);
  if (d->navigation && !d->find(d->navigation)) d->navigation = 0;
  // Not from inside one of its own signals: it goes from the event loop.
  d->renderer.release()->deleteLater();
  qCInfo(lcBrowser) << "renderer ended";
}

bool HiddenBrowser::rendererRunning() const {
  return d->renderer != nullptr;
}

int HiddenBrowser::rendererStarts() const {
  return d->rendererStarts;
}
