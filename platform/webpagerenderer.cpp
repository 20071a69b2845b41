#include "platform/webpagerenderer.h"

#include "platform/hiddenbrowser.h"
#include "platform/platformlog.h"
#include "platform/programstart.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineQuotaRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

#include <algorithm>

namespace {

constexpr int kPollMs = 50;
// How long a page stuck in its scripts gets to hand over its document after its time-out.
constexpr int kReadGraceMs = 2000;
constexpr int kMaxRedirects = 10;

// Follows, from inside the page, everything that could still change its document: requests
// its scripts have under way (and the bodies of their answers), timers, frame and idle
// callbacks, connections, workers, elements still loading, a page about to leave; and notes
// the last change to its document. It runs before the page's own scripts, in their world,
// since it must see their calls. probe(pictures, requestsQuiet, stillMs) answers [busy (its
// own and its frames'), ms
// since the last change, whether nothing is left that could change the page or its frames, ms
// since the last change to it or its frames], followed by the document and its charset when
// the page has been still long enough to be read.
const char kSettleScript[] = R"JS(
(function () {
  if (window.__settle) return;
  var now = performance.now.bind(performance);
  var last = now();
  // busy: work that ends on its own before long (requests, their answers' bodies, short
  // timers); the page is not read while any is under way.
  var busy = 0;
  var shortTimers = new Set(), longTimers = new Set(), intervals = new Set();
  var frames = new Map(), idles = new Set(), channels = new Set(), workers = new Set();
  var loaded = new WeakSet(), detached = new Set();
  var leaving = false;
  function touch() { last = now(); }
  function begin() { busy++; touch(); }
  function end() { if (busy > 0) busy--; touch(); }
  function run(fn, self, args) {
    return typeof fn === 'function' ? fn.apply(self, args) : (0, eval)(String(fn));
  }

  if (window.fetch) {
    var f = window.fetch;
    window.fetch = function () {
      begin();
      var p;
      try { p = f.apply(this, arguments); } catch (e) { end(); throw e; }
      p.then(end, end);
      return p;
    };
  }
  // An answer's body arrives after its headers: reading it is a request of its own.
  if (window.Response) ['json', 'text', 'arrayBuffer', 'blob', 'formData'].forEach(function (name) {
    var read = Response.prototype[name];
    if (!read) return;
    Response.prototype[name] = function () {
      begin();
      var p;
      try { p = read.apply(this, arguments); } catch (e) { end(); throw e; }
      p.then(end, end);
      return p;
    };
  });
  if (window.XMLHttpRequest) {
    var send = XMLHttpRequest.prototype.send;
    XMLHttpRequest.prototype.send = function () {
      var done = false;
      function fin() { if (!done) { done = true; end(); } }
      begin();
      this.addEventListener('loadend', fin);
      try { return send.apply(this, arguments); } catch (e) { fin(); throw e; }
    };
  }

  // A short timer still to fire is work to come (a body asked for after a moment), however
  // slowly a busy machine gets to it. A long one, or an interval, may change the page at
  // any time: the page is then read only after it has been quiet for a while.
  var setT = window.setTimeout, clearT = window.clearTimeout;
  var setI = window.setInterval, clearI = window.clearInterval;
  window.setTimeout = function (fn, delay) {
    var args = Array.prototype.slice.call(arguments), id;
    var short = !(Number(delay) > 500);
    args[0] = function () {
      if (shortTimers.delete(id)) end();
      longTimers.delete(id);
      try { return run(fn, this, arguments); } finally { if (short) touch(); }
    };
    id = setT.apply(this, args);
    if (short) { shortTimers.add(id); begin(); } else longTimers.add(id);
    return id;
  };
  window.setInterval = function (fn) {
    var args = Array.prototype.slice.call(arguments);
    args[0] = function () { return run(fn, this, arguments); };
    var id = setI.apply(this, args);
    intervals.add(id);
    return id;
  };
  // Both clear either kind: their numbers are drawn from one pool.
  function clear(id) {
    if (shortTimers.delete(id)) end();
    longTimers.delete(id);
    intervals.delete(id);
  }
  window.clearTimeout = function (id) { clear(id); return clearT.apply(this, arguments); };
  window.clearInterval = function (id) { clear(id); return clearI.apply(this, arguments); };

  function callbacks(request, cancel, pending) {
    var ask = window[request], drop = window[cancel];
    if (!ask) return;
    window[request] = function (fn) {
      if (typeof fn !== 'function') return ask.apply(window, arguments);
      var args = Array.prototype.slice.call(arguments), id;
      args[0] = function () { pending.delete(id); return fn.apply(this, arguments); };
      id = ask.apply(window, args);
      pending.add(id);
      return id;
    };
    if (drop) window[cancel] = function (id) { pending.delete(id); return drop.apply(window, arguments); };
  }
  // The page is never shown, so the engine draws no frame of it and would call no frame
  // callback: frames come from a timer at a screen's pace instead.
  var frameNumber = 0;
  window.requestAnimationFrame = function (fn) {
    if (typeof fn !== 'function') throw new TypeError('requestAnimationFrame: not a function');
    var id = ++frameNumber;
    frames.set(id, setT.call(window, function () { frames.delete(id); fn(now()); }, 16));
    return id;
  };
  window.cancelAnimationFrame = function (id) {
    if (frames.has(id)) { clearT.call(window, frames.get(id)); frames.delete(id); }
  };
  callbacks('requestIdleCallback', 'cancelIdleCallback', idles);

  // Connections that answer whenever the server likes, and workers that post whenever they like.
  function live(name, set) {
    var C = window[name];
    if (!C) return;
    window[name] = new Proxy(C, {
      construct: function (target, args, newTarget) {
        var o = Reflect.construct(target, args, newTarget);
        set.add(o);
        return o;
      }
    });
  }
  live('WebSocket', channels);
  live('EventSource', channels);
  live('Worker', workers);
  live('SharedWorker', workers);
  if (window.Worker) {
    var terminate = Worker.prototype.terminate;
    Worker.prototype.terminate = function () { workers.delete(this); return terminate.apply(this, arguments); };
  }
  // Messages posted to the page arrive in a task of their own.
  if (window.postMessage) {
    var post = window.postMessage;
    window.postMessage = function () { touch(); return post.apply(this, arguments); };
  }
  if (window.MessagePort) {
    var postPort = MessagePort.prototype.postMessage;
    MessagePort.prototype.postMessage = function () { touch(); return postPort.apply(this, arguments); };
  }

  // Every element's load ends with load or error, seen on its way down to the element,
  // before the element's own handlers run.
  function ended(e) { loaded.add(e.target); }
  var listen = EventTarget.prototype.addEventListener;
  listen.call(document, 'load', ended, true);
  listen.call(document, 'error', ended, true);
  // A picture loaded outside the document (new Image()) reports to itself only.
  var src = Object.getOwnPropertyDescriptor(HTMLImageElement.prototype, 'src');
  if (src && src.set) {
    Object.defineProperty(HTMLImageElement.prototype, 'src', {
      configurable: true, enumerable: src.enumerable, get: src.get,
      set: function (v) {
        src.set.call(this, v);
        if (this.isConnected || detached.has(this)) return;
        var img = this;
        detached.add(img);
        function gone() { detached.delete(img); }
        listen.call(img, 'load', gone);
        listen.call(img, 'error', gone);
      }
    });
  }
  // A picture's arrival runs page code only through a load or error listener (on the picture,
  // or caught on the way down to it) or its decode(): a picture nobody listens to changes
  // nothing when it arrives, and is not waited for.
  var watched = new WeakSet(), watchAll = false;
  EventTarget.prototype.addEventListener = function (type, fn, options) {
    if (type === 'load' || type === 'error') {
      var capture = typeof options === 'boolean' ? options : !!(options && options.capture);
      if (this instanceof HTMLImageElement) watched.add(this);
      else if (capture && (type === 'error' || this instanceof Node)) watchAll = true;
    }
    return listen.apply(this, arguments);
  };
  ['onload', 'onerror'].forEach(function (name) {
    var handler = Object.getOwnPropertyDescriptor(HTMLElement.prototype, name);
    if (!handler || !handler.set) return;
    Object.defineProperty(HTMLElement.prototype, name, {
      configurable: true, enumerable: handler.enumerable, get: handler.get,
      set: function (v) {
        if (this instanceof HTMLImageElement) watched.add(this);
        handler.set.call(this, v);
      }
    });
  });
  if (HTMLImageElement.prototype.decode) {
    var decode = HTMLImageElement.prototype.decode;
    HTMLImageElement.prototype.decode = function () { watched.add(this); return decode.apply(this, arguments); };
  }
  function awaited(img) {
    return watchAll || watched.has(img) || img.hasAttribute('onload') || img.hasAttribute('onerror');
  }
  addEventListener('beforeunload', function () { leaving = true; }, true);
  addEventListener('pagehide', function () { leaving = true; }, true);

  // An animation moves things about through their style, which nothing read depends on: a
  // page whose only changes are such is quiet.
  new MutationObserver(function (records) {
    for (var i = 0; i < records.length; i++)
      if (records[i].type !== 'attributes' || records[i].attributeName !== 'style') return touch();
  }).observe(document, { childList: true, subtree: true, attributes: true, characterData: true });

  function loading(pictures) {
    if (document.readyState !== 'complete') return true;
    var found = document.querySelectorAll(pictures ? 'script[src],link[href],iframe[src],frame[src],img'
                                                   : 'script[src],link[href],iframe[src],frame[src]');
    for (var i = 0; i < found.length; i++) {
      var el = found[i];
      if (loaded.has(el)) continue;
      var tag = el.localName;
      if (tag === 'img' && ((!el.getAttribute('src') && !el.getAttribute('srcset')) || !awaited(el))) continue;
      // What the engine never fetches never ends: scripts it does not run, alternate styles.
      if (tag === 'script' && (el.noModule || !/^(|module|(text|application)\/(x-)?(java|ecma)script)$/i.test(el.type.trim())))
        continue;
      if (tag === 'link' && (!/(^|\s)stylesheet(\s|$)/i.test(el.rel || '') || /(^|\s)alternate(\s|$)/i.test(el.rel || '')))
        continue;
      return true;
    }
    if (pictures) for (var img of detached) if (!img.isConnected && awaited(img)) return true;
    return false;
  }
  // Whether nothing in the page is left that could change it: nothing loading, no request,
  // timer, frame or idle callback pending, no connection or worker, the page not leaving.
  function still(pictures) {
    return busy === 0 && !leaving && longTimers.size === 0 && intervals.size === 0 && frames.size === 0 &&
           idles.size === 0 && workers.size === 0 &&
           !Array.from(channels).some(function (c) { return c.readyState !== 2; }) &&
           !document.querySelector('meta[http-equiv="refresh" i]') && !loading(pictures);
  }
  // The document as it stands, read with the engine's own accessors taken before any script
  // of the page could replace them.
  var outerHTML = Object.getOwnPropertyDescriptor(Element.prototype, 'outerHTML').get;
  var rootOf = Object.getOwnPropertyDescriptor(Document.prototype, 'documentElement').get;
  var charsetOf = Object.getOwnPropertyDescriptor(Document.prototype, 'characterSet').get;
  // A frame's scripts can change the page that holds it: the page is still only when each of
  // its frames is, and a frame of another origin, out of sight, never counts as still. A page
  // still for stillMs, whose requests have rested as long, hands over its document at once.
  function probe(pictures, requestsQuiet, stillMs) {
    var own = now() - last, ok = still(pictures), quiet = own, all = busy;
    for (var i = 0; i < window.frames.length; i++) {
      var inner = null;
      try { inner = window.frames[i].__settle; } catch (e) { inner = null; }
      var p = inner ? inner.probe(pictures, 0, Infinity) : null;
      if (!p) { ok = false; continue; }
      all += p[0];
      if (!p[2]) ok = false;
      else quiet = Math.min(quiet, p[3]);
    }
    if (!ok || quiet < stillMs || requestsQuiet < stillMs) return [all, own, ok, quiet];
    var root = rootOf.call(document);
    return [all, own, ok, quiet, root ? outerHTML.call(root) : '', charsetOf.call(document) || ''];
  }
  Object.defineProperty(window, '__settle', { value: Object.freeze({ probe: probe }) });
})();
)JS";

const char kProbe[] = "(function(){var s=window.__settle;return s?s.probe(%1,%2,%3):[0,1e9,false,0];})()";
const char kRead[] =
    "[document.documentElement ? document.documentElement.outerHTML : '', document.characterSet || '']";

bool isWebScheme(const QString& scheme) {
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Every request of one page passes here: it notes when the page last asked for something,
// and refuses the local files the page asks for (the page itself may be one, when it was
// the address asked for).
class RequestWatch : public QWebEngineUrlRequestInterceptor {
public:
  RequestWatch(QUrl asked, QObject* parent) : QWebEngineUrlRequestInterceptor(parent), m_asked(std::move(asked)) {
    m_last.start();
  }
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    ++m_requests;
    m_last.restart();
    // Fonts and sound or video change nothing in the document that is read: they are not
    // fetched, and the page gets on without them.
    const auto type = info.resourceType();
    if (type == QWebEngineUrlRequestInfo::ResourceTypeFontResource ||
        type == QWebEngineUrlRequestInfo::ResourceTypeMedia) {
      info.block(true);
      return;
    }
    const QUrl url = info.requestUrl();
    const QString scheme = url.scheme();
    if (isWebScheme(scheme)) return;
    const bool ownDocument = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame && url == m_asked;
    if (scheme == QLatin1String("file") && !ownDocument) {
      qCInfo(lcBrowser) << "rendered page asked for the local file" << url.toString() << "- refused";
      info.block(true);
    }
  }
  [[nodiscard]] qint64 quietMs() const { return m_last.elapsed(); }

private:
  QUrl m_asked;
  QElapsedTimer m_last;
  int m_requests = 0;
};

} // namespace

class RenderJob;

// An off-screen page of the renderer. It serves one job at a time and is kept for the next
// one when it ended well, so the page's process is started once, not once per page.
class RenderPage : public QWebEnginePage {
public:
  RenderPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    // Counted as shown, so that its timers run at their pace.
    setVisible(true);
  }
  void setJob(RenderJob* job) { m_job = job; }

protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  // Nothing the page asks for opens a window, and no dialog waits for an answer.
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
  void javaScriptAlert(const QUrl&, const QString&) override {}
  bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
  bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
  QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override { return {}; }

private:
  RenderJob* m_job = nullptr;
};

// One page being rendered.
class RenderJob : public QObject {
public:
  RenderJob(WebPageRenderer* owner, quint64 ticket, RenderRequest request);
  ~RenderJob() override;
  void start();

  bool acceptMainFrame(const QUrl& url, QWebEnginePage::NavigationType type);

private:
  void onLoading(const QWebEngineLoadingInfo& info);
  void poll();
  void read(bool settled);
  void deliver(const QString& html, const QString& encoding, bool settled);
  void timedOut();
  void finish(RenderedPage page);
  void fail(const QString& why);
  void releasePage(bool reusable);

  WebPageRenderer* m_owner;
  quint64 m_ticket;
  RenderRequest m_request;
  RenderPage* m_page = nullptr;
  RequestWatch* m_watch = nullptr;
  QTimer m_poll;
  QTimer m_deadline;
  QTimer m_grace;
  QElapsedTimer m_sinceLoad;
  QElapsedTimer m_sinceStart;
  bool m_loaded = false;
  bool m_everLoaded = false;
  bool m_probing = false;
  bool m_reading = false;
  bool m_done = false;
  bool m_started = false;
  bool m_ownLoad = false;
  int m_redirects = 0;
  // Counts the documents the page has been through: a probe's answer about an earlier one
  // is of no use.
  int m_document = 0;
  // Where the top frame was last let go, until its load is seen under way.
  QUrl m_movingTo;
};

bool RenderPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  // A page between two jobs goes nowhere.
  if (!m_job) return false;
  if (isMainFrame) return m_job->acceptMainFrame(url, type);
  // Frames inside the page load from the web only.
  const QString scheme = url.scheme();
  return isWebScheme(scheme) || scheme == QLatin1String("about") || scheme == QLatin1String("data") ||
         scheme == QLatin1String("blob");
}

RenderJob::RenderJob(WebPageRenderer* owner, quint64 ticket, RenderRequest request)
    : m_owner(owner), m_ticket(ticket), m_request(std::move(request)) {
  m_page = owner->takePage();
  m_page->setJob(this);
  m_watch = new RequestWatch(m_request.url, this);
  m_page->setUrlRequestInterceptor(m_watch);
  m_page->settings()->setAttribute(QWebEngineSettings::AutoLoadImages, m_request.pictures);

  QWebEnginePage* page = m_page;
  QObject::connect(page, &QWebEnginePage::loadingChanged, this,
                   [this](const QWebEngineLoadingInfo& info) { onLoading(info); });
  QObject::connect(page, &QWebEnginePage::renderProcessTerminated, this,
                   [this](QWebEnginePage::RenderProcessTerminationStatus, int code) {
                     fail(QStringLiteral("the page's process ended (%1)").arg(code));
                   });

  m_poll.setInterval(kPollMs);
  QObject::connect(&m_poll, &QTimer::timeout, this, [this] { poll(); });
  m_deadline.setSingleShot(true);
  QObject::connect(&m_deadline, &QTimer::timeout, this, [this] { timedOut(); });
  m_grace.setSingleShot(true);
  QObject::connect(&m_grace, &QTimer::timeout, this, [this] {
    fail(QStringLiteral("time-out: the page's scripts did not settle within %1 s").arg(m_request.timeoutMs / 1000.0));
  });
}

RenderJob::~RenderJob() {
  // A job cancelled half way leaves its page in no known state: it is not used again.
  releasePage(false);
}

void RenderJob::releasePage(bool reusable) {
  if (!m_page) return;
  RenderPage* page = std::exchange(m_page, nullptr);
  QObject::disconnect(page, nullptr, this, nullptr);
  page->setJob(nullptr);
  page->setUrlRequestInterceptor(nullptr);
  m_owner->returnPage(page, reusable);
}

void RenderJob::start() {
  m_sinceStart.start();
  if (m_request.timeoutMs > 0) m_deadline.start(m_request.timeoutMs);
  m_poll.start();
  m_page->load(m_request.url);
}

bool RenderJob::acceptMainFrame(const QUrl& url, QWebEnginePage::NavigationType type) {
  if (!m_started) {
    // The job's own load; anything before it is left over from the page's previous document.
    if (url != m_request.url) return false;
    m_started = true;
    return true;
  }
  // Afterwards the top frame moves only along the page's own redirects (the server's, its
  // scripts', a refresh), to web addresses, and not without end.
  const bool redirect = type == QWebEnginePage::NavigationTypeRedirect || type == QWebEnginePage::NavigationTypeOther;
  if (!redirect || !isWebScheme(url.scheme()) || ++m_redirects > kMaxRedirects) {
    qCInfo(lcBrowser) << "rendered page" << m_request.url.toString(QUrl::RemoveUserInfo) << "may not go to"
                      << url.toString(QUrl::RemoveUserInfo) << "- refused";
    return false;
  }
  // The document now standing is about to be replaced: nothing read from it counts as settled.
  m_movingTo = url;
  ++m_document;
  return true;
}

void RenderJob::onLoading(const QWebEngineLoadingInfo& info) {
  // What a reused page reports of its previous document comes before the job's own load.
  if (!m_ownLoad) {
    if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus || info.url() != m_request.url) return;
    m_ownLoad = true;
  }
  if (!m_movingTo.isEmpty() && info.url() == m_movingTo) m_movingTo.clear();
  switch (info.status()) {
  case QWebEngineLoadingInfo::LoadStartedStatus:
    m_loaded = false;
    ++m_document;
    break;
  case QWebEngineLoadingInfo::LoadSucceededStatus:
    m_loaded = m_everLoaded = true;
    m_sinceLoad.start();
    // A page that has nothing left to do is read at once.
    poll();
    break;
  case QWebEngineLoadingInfo::LoadStoppedStatus:
  case QWebEngineLoadingInfo::LoadFailedStatus:
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
      return fail(QStringLiteral("HTTP status %1").arg(info.errorCode()));
    // A move the page may not make leaves it where it was.
    if (!m_everLoaded)
      return fail(info.errorString().isEmpty() ? QStringLiteral("the page could not be loaded")
                                               : QStringLiteral("network error: %1").arg(info.errorString()));
    m_loaded = true;
    m_sinceLoad.start();
    break;
  }
}

void RenderJob::poll() {
  if (m_done || !m_loaded || m_probing || m_reading) return;
  m_probing = true;
  m_poll.setInterval(kPollMs);
  const int document = m_document;
  QPointer<RenderJob> self(this);
  const QString probe = QString::fromLatin1(kProbe)
                            .arg(m_request.pictures ? QLatin1String("true") : QLatin1String("false"))
                            .arg(m_watch->quietMs())
                            .arg(m_movingTo.isEmpty() ? WebPageRenderer::kStillMs : 1000000000);
  m_page->runJavaScript(probe, QWebEngineScript::MainWorld, [self, document](const QVariant& v) {
    if (!self || self->m_done) return;
    self->m_probing = false;
    if (!self->m_loaded || self->m_reading || document != self->m_document) return;
    const QVariantList state = v.toList();
    const int busy = state.value(0).toInt();
    const double quiet = state.value(1).toDouble();
    const bool still = state.value(2).toBool();
    const double stillFor = state.value(3).toDouble();
    const qint64 requestsQuiet = self->m_watch->quietMs();
    // Nothing left in the page could change it: it is read once its document and requests
    // have rested for a couple of frames (what the page cannot be followed in: a message to
    // itself, an observer's callback).
    if (still && self->m_movingTo.isEmpty()) {
      if (state.size() >= 6 && requestsQuiet >= WebPageRenderer::kStillMs) {
        qCDebug(lcBrowser) << "rendered page" << self->m_request.url.toString(QUrl::RemoveUserInfo) << "read after"
                           << self->m_sinceStart.elapsed() << "ms: nothing left to change it";
        return self->deliver(state.value(4).toString(), state.value(5).toString(), true);
      }
      // Asked again just when it will have rested long enough.
      const double wait = WebPageRenderer::kStillMs - std::min<double>(stillFor, double(requestsQuiet));
      if (wait > 0 && wait < kPollMs) self->m_poll.start(int(wait) + 1);
    }
    // Otherwise something may still come whose end cannot be seen: read once the page has
    // been quiet for a while.
    if (busy == 0 && quiet >= WebPageRenderer::kQuietMs && requestsQuiet >= WebPageRenderer::kQuietMs &&
        self->m_sinceLoad.elapsed() >= WebPageRenderer::kQuietMs) {
      qCDebug(lcBrowser) << "rendered page" << self->m_request.url.toString(QUrl::RemoveUserInfo) << "read after"
                         << self->m_sinceStart.elapsed() << "ms: quiet for" << WebPageRenderer::kQuietMs << "ms";
      self->read(true);
    }
  });
}

void RenderJob::read(bool settled) {
  m_reading = true;
  m_poll.stop();
  QPointer<RenderJob> self(this);
  m_page->runJavaScript(QString::fromLatin1(kRead), QWebEngineScript::ApplicationWorld,
                        [self, settled](const QVariant& v) {
                          if (!self || self->m_done) return;
                          const QVariantList parts = v.toList();
                          self->deliver(parts.value(0).toString(), parts.value(1).toString(), settled);
                        });
}

void RenderJob::deliver(const QString& html, const QString& encoding, bool settled) {
  m_reading = true;
  RenderedPage page;
  page.html = html;
  page.encoding = encoding;
  page.url = m_page->url().toString(QUrl::FullyEncoded);
  page.settled = settled;
  finish(std::move(page));
}

void RenderJob::timedOut() {
  if (m_done) return;
  qCWarning(lcBrowser).noquote() << "rendered page" << m_request.url.toString(QUrl::RemoveUserInfo)
                                 << "did not settle within" << m_request.timeoutMs / 1000.0 << "s (time-out)";
  if (!m_everLoaded) return fail(QStringLiteral("time-out"));
  // A page still busy with its scripts gets a moment to hand over what it has.
  m_grace.start(kReadGraceMs);
  if (!m_reading) read(false);
}

void RenderJob::fail(const QString& why) {
  RenderedPage page;
  page.failure = why;
  page.url = m_page->url().toString(QUrl::FullyEncoded);
  finish(std::move(page));
}

void RenderJob::finish(RenderedPage page) {
  if (m_done) return;
  m_done = true;
  m_poll.stop();
  m_deadline.stop();
  m_grace.stop();
  // A page that answered is kept for the next job; one that failed (stuck in its scripts,
  // its process gone) is not.
  releasePage(page.failure.isEmpty());
  m_owner->finish(m_ticket, std::move(page));
}

WebPageRenderer::WebPageRenderer(QObject* parent) : ScriptRenderer(parent) {
  qRegisterMetaType<RenderedPage>();
  // Off the record: nothing of a rendered page is kept on disk.
  m_profile = new QWebEngineProfile(this);
  m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  m_profile->setSpellCheckEnabled(false);
  QWebEngineSettings* s = m_profile->settings();
  s->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
  s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
  s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
  s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
  s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
  s->setAttribute(QWebEngineSettings::WebGLEnabled, false);
  s->setAttribute(QWebEngineSettings::Accelerated2dCanvasEnabled, false);
  s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
  s->setAttribute(QWebEngineSettings::TouchIconsEnabled, false);
  s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
  s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
  s->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
  s->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
  s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
  s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
  s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
  s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
  s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
  connect(m_profile, &QWebEngineProfile::downloadRequested, this, [](QWebEngineDownloadRequest* download) {
    qCInfo(lcBrowser) << "rendered page tried to download" << download->url().toString(QUrl::RemoveUserInfo)
                      << "- refused";
    download->cancel();
  });

  QWebEngineScript settle;
  settle.setName(QStringLiteral("settle"));
  settle.setSourceCode(QString::fromLatin1(kSettleScript));
  settle.setInjectionPoint(QWebEngineScript::DocumentCreation);
  settle.setWorldId(QWebEngineScript::MainWorld);
  settle.setRunsOnSubFrames(true);
  m_profile->scripts()->insert(settle);
}

WebPageRenderer::~WebPageRenderer() {
  // The pages go before their profile.
  m_jobs.clear();
  const std::vector<RenderPage*> pages = m_pages;
  for (RenderPage* page : pages)
    delete page;
  delete m_profile;
}

RenderPage* WebPageRenderer::takePage() {
  if (!m_idle.empty()) {
    RenderPage* page = m_idle.back();
    m_idle.pop_back();
    return page;
  }
  auto* page = new RenderPage(m_profile, this);
  m_pages.push_back(page);
  connect(page, &QObject::destroyed, this, [this, page] {
    m_pages.erase(std::remove(m_pages.begin(), m_pages.end(), page), m_pages.end());
    m_idle.erase(std::remove(m_idle.begin(), m_idle.end(), page), m_idle.end());
  });
  QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                   [page](const QUrl& origin, QWebEnginePage::Feature feature) {
                     page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                   });
  QObject::connect(page, &QWebEnginePage::fileSystemAccessRequested, page,
                   [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
  QObject::connect(page, &QWebEnginePage::registerProtocolHandlerRequested, page,
                   [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
  QObject::connect(page, &QWebEnginePage::quotaRequested, page,
                   [](QWebEngineQuotaRequest request) { request.reject(); });
  QObject::connect(page, &QWebEnginePage::fullScreenRequested, page,
                   [](QWebEngineFullScreenRequest request) { request.reject(); });
  QObject::connect(page, &QWebEnginePage::authenticationRequired, page,
                   [](const QUrl&, QAuthenticator* auth) { *auth = QAuthenticator(); });
  QObject::connect(page, &QWebEnginePage::proxyAuthenticationRequired, page,
                   [](const QUrl&, QAuthenticator* auth, const QString&) { *auth = QAuthenticator(); });
  return page;
}

void WebPageRenderer::returnPage(RenderPage* page, bool reusable) {
  page->triggerAction(QWebEnginePage::Stop);
  if (reusable) {
    m_idle.push_back(page);
    return;
  }
  // Possibly from inside one of the page's own signals.
  page->deleteLater();
}

void WebPageRenderer::render(quint64 ticket, const RenderRequest& request) {
  auto job = std::make_unique<RenderJob>(this, ticket, request);
  RenderJob* started = job.get();
  m_jobs[ticket] = std::move(job);
  started->start();
}

void WebPageRenderer::cancel(quint64 ticket) {
  const auto it = m_jobs.find(ticket);
  if (it == m_jobs.end()) return;
  // Possibly from inside one of the job's own callbacks: it goes from the event loop.
  it->second.release()->deleteLater();
  m_jobs.erase(it);
}

void WebPageRenderer::finish(quint64 ticket, RenderedPage page) {
  cancel(ticket);
  QMetaObject::invokeMethod(
      this, [this, ticket, page = std::move(page)] { Q_EMIT rendered(ticket, page); }, Qt::QueuedConnection);
}

void WebPageRenderer::prepareEngine() {
  ProgramStart::applyEngineRules(ProgramStart::Engine::WebEngine);
  // The engine describes its drawing set-up at every start; nothing here draws.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false\nqt.webenginecontext.debug=false"));
  // Nothing is shown: without a display the offscreen platform serves (over ssh, at login).
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").simplified();
  const QList<QByteArray> own = flags.split(' ');
  const auto isSet = [&](const QByteArray& name) {
    return std::any_of(own.begin(), own.end(),
                       [&](const QByteArray& f) { return f == name || f.startsWith(name + '='); });
  };
  // Pages nobody looks at keep their timers' pace; nothing is drawn on a GPU.
  QList<QByteArray> wanted = {"--disable-gpu", "--disable-background-timer-throttling",
                              "--disable-renderer-backgrounding", "--disable-backgrounding-occluded-windows"};
  if (qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") || isSet("--no-sandbox")) wanted.append("--no-zygote");
  for (const QByteArray& flag : wanted) {
    if (isSet(flag)) continue;
    if (!flags.isEmpty()) flags += ' ';
    flags += flag;
  }
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

void WebPageRenderer::installAsDefault() {
  HiddenBrowser::setDefaultRendererFactory(
      []() -> std::unique_ptr<ScriptRenderer> { return std::make_unique<WebPageRenderer>(); });
}
