#pragma once

#include <QWidget>

#include <memory>

class HiddenBrowser;
class HtmlDocument;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineUrlSchemeHandler;
class QWebEngineView;

// The article page shown for picking: the page as the engine loads and parses it, with its
// tables listed and every table, row and cell carrying the engine's indexes, so a click in
// the page names the cell the engine will read. Selecting text offers the selection.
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
  [[nodiscard]] QString address() const;
  // The engine's document of the page last loaded; null before the first.
  [[nodiscard]] std::shared_ptr<const HtmlDocument> document() const { return m_document; }
  [[nodiscard]] QWebEngineView* view() const { return m_view; }

  // A message of the page's picking script ("cell", "table" or "selection").
  void takePageMessage(const QString& json);

Q_SIGNALS:
  void pageLoaded();
  void placePicked(const PagePicker::Place& place);
  void textSelected(const QString& text);

private:
  void onLoaded(quint64 ticket, std::shared_ptr<const HtmlDocument> document, const QString& url);

  QLineEdit* m_address;
  QPushButton* m_load;
  QPushButton* m_body;
  QTreeWidget* m_tables;
  QWebEngineView* m_view;
  QWebEngineProfile* m_profile = nullptr;
  QWebEngineUrlSchemeHandler* m_pages = nullptr;
  QWebEnginePage* m_page = nullptr;
  HiddenBrowser* m_browser;
  std::shared_ptr<const HtmlDocument> m_document;
  quint64 m_ticket = 0;
};
