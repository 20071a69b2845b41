/*
 * Shows one record as a page written to a local file, and prints it. showRecord builds the page
 * lines from the record, saves them to m_pageFile and loads that file; clearPage and
 * hasPageAddress treat about:blank as the empty state. Requests go through an interceptor set on
 * the page's profile, and setOffline passes the offline switch to it. The destructor removes the
 * interceptor again. m_printer is shared by the print and page setup dialogs, and a failed print
 * is reported in a message box.
 */
#include "reader/main/recordpageview.h"

#include "reader/main/offlineinterceptor.h"
#include "reader/main/readerlog.h"
#include "reader/main/readermessages.h"
#include "reader/main/recordpage.h"
#include "shared/readsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {
const QString kPrintFailed = QStringLiteral("无效的平面状态，请检测打印连结，如还有问题，请联系Halvaring获得技术支持");
}

// Adds each flag of wanted to the Chromium flags variable unless the variable already names it,
// with or without a value, so a flag the user set keeps its value.
void RecordPageView::prepareEngine() {
  const QList<QByteArray> wanted = {};
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").trimmed();
  const QList<QByteArray> own = flags.split(' ');
  for (const QByteArray& flag : wanted) {
    const QByteArray name = flag.left(flag.indexOf('='));
    const bool set =
        std::any_of(own.begin(), own.end(), [&](const QByteArray& f) { return f == name || f.startsWith(name + '='); });
    if (set) continue;
    if (!flags.isEmpty()) flags += ' ';
    flags += flag;
  }
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

RecordPageView::RecordPageView(QWidget* parent)
    : QWebEngineView(parent), m_savedFrom(ReadSettings::kDefaultSavedFrom),
      m_interceptor(new OfflineInterceptor(this)) {
  // Item pages run no scripts; their pictures may come from the sites.
  settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
  page()->profile()->setUrlRequestInterceptor(m_interceptor);
  connect(this, &QWebEngineView::printFinished, this, [this](bool ok) {
    if (!ok) ReaderMessages::warning(window(), kPrintFailed);
  });
}

RecordPageView::~RecordPageView() {
  // The profile outlives the view; it must not call an interceptor that is gone.
  page()->profile()->setUrlRequestInterceptor(nullptr);
}

void RecordPageView::showRecord(const StoredItem& record) {
  // The built lines stay in m_pageLines even when saving fails.
  m_pageLines = RecordPage(m_savedFrom).build(record);
  // The page file's folder is made first, so saving does not fail for lack of it.
  QDir().mkpath(QFileInfo(m_pageFile).absolutePath());
  QString error;
  // On a failed save the view keeps what it showed, and the error goes only to the debug log.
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
  // An empty address and about:blank both mean no page, so refreshPage reloads nothing after
  // clearPage.
  return !address.isEmpty() && address.toString() != u"about:blank";
}

void RecordPageView::printPage() {
  QPrintDialog dialog(&m_printer, window());
  if (dialog.exec() != QDialog::Accepted) return;
  // A printer chosen in the dialog that is not valid is reported instead of printed to.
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
  // Size and modification time are added only for a local file that exists; other addresses show
  // only title and address.
  if (address.isLocalFile() && file.exists())
    text += QStringLiteral("\n大小：%1 字节\n修改时间：%2")
                .arg(file.size())
                .arg(QLocale::system().toString(file.lastModified(), QLocale::ShortFormat));
  QMessageBox::information(window(), QStringLiteral("属性"), text);
}

void RecordPageView::refreshPage() {
  if (hasPageAddress()) reload();
}

void RecordPageView::setOffline(bool offline) {
  m_interceptor->setOffline(offline);
}
