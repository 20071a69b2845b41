#include "reader/views/recordpageview.h"

#include "reader/core/commandtable.h"
#include "reader/core/readerlog.h"
#include "reader/core/recordpage.h"
#include "reader/views/offlineinterceptor.h"
#include "reader/views/readermessages.h"
#include "shared/plainmessagebox.h"
#include "shared/readsettings.h"
#include "shared/systemtime.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QWebEnginePage>
#include <QWebEngineSettings>

#include <algorithm>

namespace {
const QString kPrintFailed = QStringLiteral("无效的平面状态，请检测打印连结，如还有问题，请联系Halvaring获得技术支持");

// The page of a record stays the page the reader wrote: the reader's own loads (a record's page
// file, the empty page, a reload) are the only navigations. A collected page's links, forms,
// "refresh" headers and frames lead nowhere.
class RecordWebPage : public QWebEnginePage {
public:
  using QWebEnginePage::QWebEnginePage;

protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    if (!isMainFrame) return false;
    switch (type) {
    case NavigationTypeTyped: // the reader's own setUrl
    case NavigationTypeReload:
      return true;
    default:
      // A jump to an anchor of the page itself.
      return url.adjusted(QUrl::RemoveFragment) == this->url().adjusted(QUrl::RemoveFragment) &&
             type == NavigationTypeLinkClicked;
    }
  }
  // Nothing a page asks for opens a window.
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

} // namespace

void RecordPageView::prepareEngine() {
  // Item pages are still documents without scripts, so they are drawn in software: they look
  // the same, and neither the window system's GL drivers nor the engine's GPU work are ever
  // loaded into the reader, which saves it tens of megabytes.
  if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND") && !qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
    qputenv("QT_QUICK_BACKEND", "software");
  if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) qputenv("QT_XCB_GL_INTEGRATION", "none");

  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").simplified();
  const QList<QByteArray> own = flags.split(' ');
  const auto isSet = [&](const QByteArray& name) {
    return std::any_of(own.begin(), own.end(),
                       [&](const QByteArray& f) { return f == name || f.startsWith(name + '='); });
  };
  // Every page view of the reader shares one page process.
  QList<QByteArray> wanted = {"--disable-gpu", "--renderer-process-limit=1"};
  // The zygote exists to start sandboxed page processes; without the sandbox it is two idle
  // processes' worth of memory.
  if (qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") || isSet("--no-sandbox")) wanted.append("--no-zygote");
  for (const QByteArray& flag : wanted) {
    const qsizetype eq = flag.indexOf('=');
    if (isSet(eq < 0 ? flag : flag.left(eq))) continue;
    if (!flags.isEmpty()) flags += ' ';
    flags += flag;
  }
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

RecordPageView::RecordPageView(QWidget* parent)
    : QWebEngineView(parent), m_savedFrom(ReadSettings::kDefaultSavedFrom),
      m_interceptor(new OfflineInterceptor(this)) {
  setPage(new RecordWebPage(this));
  // Item pages run no scripts; their pictures may come from the sites.
  settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
  // The interceptor belongs to this view's page, not to the profile the views share, so the
  // main view and the preview window each work offline on their own.
  page()->setUrlRequestInterceptor(m_interceptor);
  connect(this, &QWebEngineView::printFinished, this, [this](bool ok) {
    if (!ok) ReaderMessages::warning(window(), kPrintFailed);
  });
}

RecordPageView::~RecordPageView() {
  // The page may outlive the interceptor while the view is torn down.
  page()->setUrlRequestInterceptor(nullptr);
}

void RecordPageView::showRecord(const StoredItem& record) {
  m_pageLines = RecordPage(m_savedFrom).build(record);
  QDir().mkpath(QFileInfo(m_pageFile).absolutePath());
  QString error;
  if (RecordPage::save(m_pageLines, m_pageFile, &error))
    setUrl(QUrl::fromLocalFile(m_pageFile));
  else
    qCDebug(lcReader) << "page not written:" << error;
}

void RecordPageView::clearPage() {
  setUrl(QUrl(QStringLiteral("about:blank")));
}

bool RecordPageView::hasPageAddress() const {
  const QUrl address = url();
  return !address.isEmpty() && address.toString() != u"about:blank";
}

void RecordPageView::printPage() {
  QPrintDialog dialog(&m_printer, window());
  if (dialog.exec() != QDialog::Accepted) return;
  if (!m_printer.isValid()) {
    ReaderMessages::warning(window(), kPrintFailed);
    return;
  }
  print(&m_printer);
}

void RecordPageView::pageSetup() {
  if (!m_printer.isValid()) {
    ReaderMessages::warning(window(), kPrintFailed);
    return;
  }
  QPageSetupDialog dialog(&m_printer, window());
  dialog.exec();
}

void RecordPageView::pageProperties() {
  const QUrl address = url();
  const QFileInfo file(address.toLocalFile());
  QString text = QStringLiteral("标题：%1\n地址：%2").arg(title(), address.toDisplayString());
  if (address.isLocalFile() && file.exists())
    text += QStringLiteral("\n大小：%1 字节\n修改时间：%2")
                .arg(file.size())
                .arg(SystemTime::shortDateTime(file.lastModified()));
  // The title is the collected one: shown as written, never as rich text.
  PlainText::information(window(), QStringLiteral("属性"), text);
}

void RecordPageView::refreshPage() {
  if (hasPageAddress()) reload();
}

void RecordPageView::setOffline(bool offline) {
  m_interceptor->setOffline(offline);
}

bool RecordPageView::isOffline() const {
  return m_interceptor->isOffline();
}

void RecordPageView::registerCommands(CommandTable& table, std::function<bool()> hasRecord) {
  using namespace Commands;
  using S = CommandState;
  auto guarded = [hasRecord](std::function<void()> work) {
    return [hasRecord, work = std::move(work)] {
      if (hasRecord()) work();
    };
  };
  auto pageAction = [this, guarded](QWebEnginePage::WebAction action) {
    return guarded([this, action] { triggerPageAction(action); });
  };
  const auto print = guarded([this] { printPage(); });
  const auto properties = guarded([this] { pageProperties(); });
  CommandTable* t = &table;
  table.add({
      entry(
          "K1", QStringLiteral("打印设置[&K]"), [this] { pageSetup(); }, "", S::Row),
      entry("P6", QStringLiteral("打印[&P]"), print, "Ctrl+P", S::Row, "document-print", "print"),
      entry("R2", QStringLiteral("属性[&R]"), properties, "Alt+Return", S::Row, "document-properties", "properties"),
      check(entry("W1", QStringLiteral("脱机工作[&W]"),
                  [this, t] {
                    if (QAction* w1 = t->action(QStringLiteral("W1"))) setOffline(w1->isChecked());
                  })),
      entry("C3", QStringLiteral("复制[&C]"), pageAction(QWebEnginePage::Copy), "Ctrl+C", S::Row, "edit-copy", "copy"),
      entry("N61", QStringLiteral("剪切[&X]"), pageAction(QWebEnginePage::Cut), "Ctrl+X", S::Row, "edit-cut", "cut"),
      entry("V1", QStringLiteral("粘贴[&V]"), pageAction(QWebEnginePage::PasteAndMatchStyle), "Ctrl+V", S::Row,
            "edit-paste", "paste"),
      submenu("E2", QStringLiteral("文本大小[&E]"), S::Row),
      entry("E2Largest", QStringLiteral("最大[&G]")),
      entry("E2Larger", QStringLiteral("较大[&L]")),
      entry("E2Medium", QStringLiteral("中等[&M]")),
      entry("E2Smaller", QStringLiteral("较小[&S]")),
      entry("E2Smallest", QStringLiteral("最小[&A]")),
      entry("E2Fixed", QStringLiteral("固定[&E]")),
      submenu("D3", QStringLiteral("编码[&D]")),
      entry("D3Western", QStringLiteral("西欧字符[Windows]")),
      entry("D3Gb2312", QStringLiteral("简体中文[GB2312]")),
      entry("D3Big5", QStringLiteral("繁体中文[Big5]")),
      entry("D3Other", QStringLiteral("其他[&M]")),
      toolButton("ToolButton2", QStringLiteral("打印"), print, "document-print", "print", S::RowTool),
      entry("N5", QStringLiteral("打印"), print, "", S::Row, "document-print", "print"),
      entry("N60", QStringLiteral("属性"), properties, "", S::Row, "document-properties", "properties"),
  });
}
