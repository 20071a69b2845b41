#include "sitedesk/pagepicker.h"

#include "platform/hiddenbrowser.h"
#include "sitedesk/pagepicking.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

namespace {

const QString kMessagePrefix = QStringLiteral("vorn-pick:");
const QByteArray kScheme = "vorn-pick";

// Runs in the shown page, in a world of its own (the page's own scripts never run): outlines the cell under the
// pointer (or, choosing a region, the element), reports a click's cell, table and element and a finished selection
// through the console, and keeps links from leaving the page. The picker tells it which to outline
// (vornPickRegion) and shows the chosen region (vornShowRegion).
const char kPickScript[] = R"JS(
(function() {
  function send(o) { console.log('vorn-pick:' + JSON.stringify(o)); }
  function under(t) {
    if (window.vornPickRegion) return t.closest('[data-vorn-node]');
    return t.closest('[data-vorn-cell]') || t.closest('[data-vorn-table]');
  }
  function light(e, style, key) {
    e.dataset[key] = e.style.outline;
    e.style.outline = style;
  }
  function unlight(e, key) {
    if (e) e.style.outline = e.dataset[key] || '';
  }
  var lit = null, shown = null;
  window.vornShowRegion = function(n) {
    if (shown) { unlight(shown, 'vornShown'); if (lit === shown) lit = null; }
    shown = n === null ? null : document.querySelector('[data-vorn-node="' + n + '"]');
    if (shown) { light(shown, '3px solid #1060d0', 'vornShown'); shown.scrollIntoView({block: 'nearest'}); }
  };
  document.addEventListener('mouseover', function(e) {
    var c = under(e.target);
    if (lit && lit !== shown) unlight(lit, 'vornOutline');
    lit = c;
    if (c && c !== shown) light(c, '2px solid #d04010', 'vornOutline');
  }, true);
  document.addEventListener('click', function(e) {
    e.preventDefault();
    if (String(window.getSelection()).length) return;
    var c = e.target.closest('[data-vorn-cell]'), t = e.target.closest('[data-vorn-table]'),
        n = e.target.closest('[data-vorn-node]');
    send({cell: c ? c.getAttribute('data-vorn-cell') : '', table: t ? t.getAttribute('data-vorn-table') : '',
          node: n ? n.getAttribute('data-vorn-node') : ''});
  }, true);
  document.addEventListener('mouseup', function() {
    var s = String(window.getSelection());
    if (s.length) send({selection: s});
  }, true);
})();
)JS";

// Serves the page being picked in to its view, as the answer to an address of the picker's own
// scheme, so a page of any size shows (the engine takes only small pages inline).
class PickSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

  // The address under which page is served from now on; an older address serves nothing.
  QUrl serve(QByteArray page) {
    m_page = std::move(page);
    m_address = QUrl(QString::fromLatin1(kScheme) + QStringLiteral(":page-%1").arg(++m_serial));
    return m_address;
  }

  void requestStarted(QWebEngineUrlRequestJob* job) override {
    if (job->requestUrl() != m_address) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    auto* body = new QBuffer(job);
    body->setData(m_page);
    job->reply("text/html;charset=utf-8", body);
  }

private:
  QByteArray m_page;
  QUrl m_address;
  quint64 m_serial = 0;
};

class PickPage : public QWebEnginePage {
public:
  PickPage(QWebEngineProfile* profile, PagePicker* picker) : QWebEnginePage(profile, picker), m_picker(picker) {
    // The page's own scripts stay off; the pick script runs in its own world, which this
    // setting does not reach, and sees the page's elements but none of its scripts' objects.
    settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    QWebEngineScript script;
    script.setName(QStringLiteral("pick"));
    script.setSourceCode(QString::fromUtf8(kPickScript));
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    scripts().insert(script);
  }

protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) override {
    if (message.startsWith(kMessagePrefix)) m_picker->takePageMessage(message.mid(kMessagePrefix.size()));
  }
  // The page stays the one being picked in: only the picker's own loads navigate; links,
  // forms, "refresh" headers and frames lead nowhere.
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    return isMainFrame && type == NavigationTypeTyped && url.scheme() == QString::fromLatin1(kScheme);
  }
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
  PagePicker* m_picker;
};

} // namespace

PagePicker::PagePicker(QWidget* parent)
    : QWidget(parent), m_address(new QLineEdit(this)), m_load(new QPushButton(QStringLiteral("打开"), this)),
      m_body(new QPushButton(QStringLiteral("取整个页面"), this)),
      m_regionButton(new QPushButton(QStringLiteral("选择此区域"), this)),
      m_parentButton(new QPushButton(QStringLiteral("上一级"), this)), m_tables(new QTreeWidget(this)),
      m_view(new QWebEngineView(this)), m_browser(new HiddenBrowser(this)) {
  m_address->setObjectName(QStringLiteral("PickAddress"));
  m_address->setPlaceholderText(QStringLiteral("文章页的网址"));
  m_load->setObjectName(QStringLiteral("PickLoad"));
  m_body->setObjectName(QStringLiteral("PickBody"));
  m_body->setToolTip(QStringLiteral("正文取整个页面的文字（CurTable_page = -1）"));
  m_regionButton->setObjectName(QStringLiteral("PickRegion"));
  m_regionButton->setCheckable(true);
  m_regionButton->setToolTip(QStringLiteral("打开后单击页面上正文所在的区域，ContentSelector 设为只选中它的选择器"));
  m_parentButton->setObjectName(QStringLiteral("PickRegionParent"));
  m_parentButton->setToolTip(QStringLiteral("把选中的区域扩大到包含它的上一级元素"));
  m_parentButton->setEnabled(false);
  m_tables->setObjectName(QStringLiteral("PickTables"));
  m_tables->setHeaderLabels(
      {QStringLiteral("表格"), QStringLiteral("行"), QStringLiteral("列"), QStringLiteral("文字")});
  m_tables->setRootIsDecorated(false);
  m_tables->setToolTip(QStringLiteral("单击一个表格，正文取整个表格"));
  m_view->setObjectName(QStringLiteral("PickView"));
  // A profile of its own, kept in memory: the picked pages leave no cookies or cache behind,
  // and the page scheme's handler serves this picker only.
  m_profile = new QWebEngineProfile(this);
  m_pages = new PickSchemeHandler(m_profile);
  m_profile->installUrlSchemeHandler(kScheme, m_pages);
  m_page = new PickPage(m_profile, this);
  m_view->setPage(m_page);

  auto* bar = new QHBoxLayout;
  bar->addWidget(m_address, 1);
  bar->addWidget(m_load);
  bar->addWidget(m_body);
  bar->addWidget(m_regionButton);
  bar->addWidget(m_parentButton);
  auto* split = new QSplitter(Qt::Vertical, this);
  split->setObjectName(QStringLiteral("PickerSplit"));
  split->addWidget(m_view);
  split->addWidget(m_tables);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  split->setChildrenCollapsible(false);
  split->setHandleWidth(6);
  split->setStyleSheet(QStringLiteral("QSplitter#PickerSplit::handle { background: palette(mid); }"));
  // Shown once a page with tables is loaded: a page of divs leaves all the room to the page.
  m_tables->hide();
  // The page view gives no size of its own: without sizes it can start folded away.
  split->setSizes({450, 150});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(bar);
  layout->addWidget(split, 1);

  connect(m_load, &QPushButton::clicked, this, [this] { load(m_address->text().trimmed()); });
  connect(m_address, &QLineEdit::returnPressed, m_load, &QPushButton::click);
  connect(m_body, &QPushButton::clicked, this, [this] { Q_EMIT placePicked(Place{}); });
  connect(m_tables, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    Q_EMIT placePicked(Place{item->data(0, Qt::UserRole).toInt(), -1, -1});
  });
  connect(m_browser, &HiddenBrowser::PageLoaded, this, &PagePicker::onLoaded);
  connect(m_regionButton, &QPushButton::toggled, this, [this] { updatePageScript(); });
  connect(m_parentButton, &QPushButton::clicked, this, [this] {
    const HtmlElement parent = m_region.isNull() ? HtmlElement() : m_region.parent();
    if (!parent.isNull() && parent.tagName() != QStringLiteral("HTML")) pickRegion(parent);
  });
  // A page shown anew starts with the script's defaults.
  connect(m_view, &QWebEngineView::loadFinished, this, [this] { updatePageScript(); });
}

PagePicker::~PagePicker() {
  // The page goes before the profile it belongs to.
  delete m_page;
}

void PagePicker::registerScheme() {
  if (QWebEngineUrlScheme::schemeByName(kScheme).name() == kScheme) return;
  QWebEngineUrlScheme scheme(kScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  // Neither secure nor local: the page may show the site's pictures over http, and may read
  // no file of this machine.
  scheme.setFlags(QWebEngineUrlScheme::Flags());
  QWebEngineUrlScheme::registerScheme(scheme);
}

QString PagePicker::address() const {
  return m_address->text();
}

void PagePicker::load(const QString& url) {
  if (url.isEmpty()) return;
  m_address->setText(url);
  // Loaded the way the engine loads it, so the charset and the parse are the engine's own.
  m_ticket = m_browser->Load(url);
}

void PagePicker::setRenderScripts(bool on) {
  m_browser->setRenderScripts(on, true);
}

bool PagePicker::regionMode() const {
  return m_regionButton->isChecked();
}

void PagePicker::setRegionMode(bool on) {
  m_regionButton->setChecked(on);
}

void PagePicker::updatePageScript() {
  const qsizetype n = m_region.isNull() ? -1 : m_elements.indexOf(m_region);
  m_page->runJavaScript(QStringLiteral("window.vornPickRegion = %1; if (window.vornShowRegion) vornShowRegion(%2);")
                            .arg(regionMode() ? QStringLiteral("true") : QStringLiteral("false"),
                                 n < 0 ? QStringLiteral("null") : QString::number(n)),
                        QWebEngineScript::ApplicationWorld);
}

void PagePicker::pickRegion(const HtmlElement& element) {
  m_region = element;
  const QString tag = element.tagName();
  m_parentButton->setEnabled(!element.isNull() && tag != QStringLiteral("BODY") && tag != QStringLiteral("HTML"));
  updatePageScript();
  Q_EMIT regionPicked(element);
}

void PagePicker::onLoaded(quint64 ticket, std::shared_ptr<const HtmlDocument> document, const QString& url) {
  if (ticket != m_ticket) return;
  m_document = std::move(document);
  m_elements = PagePicking::elements(*m_document);
  m_region = HtmlElement();
  m_parentButton->setEnabled(false);
  m_tables->clear();
  for (const PagePicking::TableOutline& t : PagePicking::outline(*m_document)) {
    auto* item = new QTreeWidgetItem(
        m_tables, {QString::number(t.index), QString::number(t.rows), QString::number(t.widestRow), t.text});
    item->setData(0, Qt::UserRole, t.index);
  }
  m_tables->setVisible(m_tables->topLevelItemCount() > 0);
  m_view->setUrl(static_cast<PickSchemeHandler*>(m_pages)->serve(PagePicking::pickPage(*m_document, url)));
  Q_EMIT pageLoaded();
}

void PagePicker::takePageMessage(const QString& json) {
  const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
  if (o.contains(u"selection")) {
    Q_EMIT textSelected(o.value(u"selection").toString());
    return;
  }
  if (regionMode()) {
    bool ok = false;
    const int n = o.value(u"node").toString().toInt(&ok);
    if (ok && n >= 0 && n < m_elements.size()) pickRegion(m_elements.at(n));
    return;
  }
  const QStringList cell = o.value(u"cell").toString().split(u'.');
  if (cell.size() == 3) {
    Q_EMIT placePicked(Place{cell[0].toInt(), cell[1].toInt(), cell[2].toInt()});
    return;
  }
  const QString table = o.value(u"table").toString();
  Q_EMIT placePicked(table.isEmpty() ? Place{} : Place{table.toInt(), -1, -1});
}
