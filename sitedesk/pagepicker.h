#pragma once

#include "platform/hiddenbrowser.h"

#include <QList>
#include <QWidget>

#include <memory>

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineUrlSchemeHandler;
class QWebEngineView;

// The article page shown for picking: the page as the engine loads and parses it, with its
// tables listed and every table, row and cell carrying the engine's indexes, so a click in
// the page names the cell the engine will read. Selecting text offers the selection. While
// "选择此区域" is on, a click names the element under it instead (every element of the shown
// page carries its place in the engine's parse), and "上一级" widens it to its parent.
class PagePicker : public QWidget {
  Q_OBJECT
public:
  // A place on the page: table -1 is the body; row and cell -1 the whole table.
  struct Place {
    int table = -1;
    int row = -1;
    int cell = -1;
  };

  explicit PagePicker(QWidget* parent = nullptr);
  ~PagePicker() override;

  // Registers the scheme the picked page is served under. A program with a picker calls it
  // before it creates its application object.
  static void registerScheme();

  void load(const QString& url);
  // Pages loaded after this are rendered (their scripts run) before they are parsed and shown.
  void setRenderScripts(bool on);
  [[nodiscard]] QString address() const;
  // The engine's document of the page last loaded; null before the first.
  [[nodiscard]] std::shared_ptr<const HtmlDocument> document() const { return m_document; }
  [[nodiscard]] QWebEngineView* view() const { return m_view; }

  // Whether a click picks an element (a region) rather than a cell.
  [[nodiscard]] bool regionMode() const;
  void setRegionMode(bool on);
  // The region last picked on the page shown; null when none.
  [[nodiscard]] HtmlElement region() const { return m_region; }

  // A message of the page's picking script ("cell", "table" and "node", or "selection").
  void takePageMessage(const QString& json);

Q_SIGNALS:
  void pageLoaded();
  void placePicked(const PagePicker::Place& place);
  void textSelected(const QString& text);
  // An element of document() chosen as the region of the body.
  void regionPicked(const HtmlElement& element);

private:
  void onLoaded(quint64 ticket, std::shared_ptr<const HtmlDocument> document, const QString& url);
  void pickRegion(const HtmlElement& element);
  // Tells the page's script what to outline and which region is chosen.
  void updatePageScript();

  QLineEdit* m_address;
  QPushButton* m_load;
  QPushButton* m_body;
  QPushButton* m_regionButton;
  QPushButton* m_parentButton;
  QTreeWidget* m_tables;
  QWebEngineView* m_view;
  QWebEngineProfile* m_profile = nullptr;
  QWebEngineUrlSchemeHandler* m_pages = nullptr;
  QWebEnginePage* m_page = nullptr;
  HiddenBrowser* m_browser;
  std::shared_ptr<const HtmlDocument> m_document;
  quint64 m_ticket = 0;
  QList<HtmlElement> m_elements; // of m_document, in the order of the page's node marks
  HtmlElement m_region;
};
