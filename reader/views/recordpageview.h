#pragma once

#include "store/recordstore.h"

#include <QPrinter>
#include <QStringList>
#include <QWebEngineView>

#include <functional>

class CommandTable;
class OfflineInterceptor;

// The page view of the reader's main window: writes the page of one record into the page
// file and shows it, without scripts, and runs the commands on the shown page (print, page
// setup, properties, refresh, offline work).
class RecordPageView : public QWebEngineView {
  Q_OBJECT
public:
  explicit RecordPageView(QWidget* parent = nullptr);
  ~RecordPageView() override;

  // Settles how the page engine runs, before the application object exists: pages are drawn
  // in software, and the engine switches the reader needs are added to
  // QTWEBENGINE_CHROMIUM_FLAGS after the user's own. Whatever the user set already (a switch,
  // QT_QUICK_BACKEND, QT_XCB_GL_INTEGRATION) stays as the user set it.
  static void prepareEngine();

  // Adds the commands on the shown page to the window's table: page setup, print, properties,
  // offline work, copy, cut and paste, the text size and encoding submenus, and the print and
  // properties entries of the list's context menu and the tool bar. Most act only while
  // hasRecord says a row of the list is selected.
  void registerCommands(CommandTable& table, std::function<bool()> hasRecord);

  // The file every shown record is written to, beside the template's pictures and style sheet.
  void setPageFile(const QString& file) { m_pageFile = file; }
  // The address named in the page's "saved from url" comment.
  void setSavedFrom(const QString& address) { m_savedFrom = address; }

  // Writes the record's page and navigates to it. A page that cannot be written leaves the
  // view as it was, without a message.
  void showRecord(const StoredItem& record);
  // The entries of the page shown last.
  [[nodiscard]] const QStringList& pageLines() const { return m_pageLines; }
  void releasePageLines() { m_pageLines.clear(); }
  // Navigates to the empty address.
  void clearPage();

  void printPage();
  void pageSetup();
  void pageProperties();
  // Reloads the shown address, if any.
  void refreshPage();
  // While offline, the page gets nothing from the network.
  void setOffline(bool offline);
  [[nodiscard]] bool isOffline() const;

private:
  [[nodiscard]] bool hasPageAddress() const;

  QString m_pageFile;
  QString m_savedFrom;
  QStringList m_pageLines;
  OfflineInterceptor* m_interceptor = nullptr;
  QPrinter m_printer;
};
