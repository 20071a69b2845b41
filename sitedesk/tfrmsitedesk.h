#pragma once

#include "agent/collection/sitesettings.h"
#include "sitedesk/pagepicker.h"
#include "sitedesk/siterulesdraft.h"
#include "sitedesk/suggestrun.h"
#include "sitedesk/tryrun.h"

#include <QHash>
#include <QMainWindow>
#include <QSet>

class QLabel;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

// The site rules window: the catalogs with their sites, the form of the selected site, the
// dry run of what is on screen, rules suggested from the site's pages and the picking of the
// article's text in its page. Nothing reaches the install tree's files until "保存".
class TFrmSitedesk : public QMainWindow {
  Q_OBJECT
public:
  // What a tree node stands for, kept in its data.
  enum NodeKind { CatalogNode = 1, SiteNode = 2 };
  enum Role { KindRole = Qt::UserRole, NameRole };

  explicit TFrmSitedesk(InstallPaths install, QWidget* parent = nullptr);
  ~TFrmSitedesk() override;

  // The dry run and suggestion command; by default vornctl in the install tree's bin folder.
  void setTryProgram(const QString& program) { m_tryProgram = program; }

  // Whether anything differs from the install tree's file.
  [[nodiscard]] bool isModified() const;
  [[nodiscard]] const SiteRulesDraft& draft() const { return m_draft; }
  // Shows a site of a catalog in the form.
  bool selectSite(const QString& catalog, const QString& site);

  bool save();
  void tryCurrentSite();
  void stopTry();
  // Fills the form with the rules suggested from the site's list page and its first article;
  // undoSuggestion() puts back the values they replaced.
  void suggestRules();
  void undoSuggestion();
  // Opens the chosen article (or an address) in the picking page.
  void pickInArticle(const QString& url);

protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QWidget* buildForm();
  QWidget* buildTryPane();
  QWidget* buildPickPane();
  void fillTree(const QString& catalog = {}, const QString& site = {});
  void onCurrentNodeChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void loadForm();
  [[nodiscard]] QList<std::pair<QString, QString>> formChanges() const;
  bool commitForm();
  [[nodiscard]] QString currentCatalog() const;
  void addSite();
  void renameSite();
  void removeSite();
  void moveSite(int step);
  void updatePreview(const QString& key);
  void updateTitle();
  void showReport(const TryReport& report, const QString& errors);
  void showArticle(int row);
  void onPlacePicked(const PagePicker::Place& place);
  void onTextSelected(const QString& text);
  void updateCut();
  // The site's settings as the form holds them now, date placeholders resolved.
  [[nodiscard]] SiteSettings formSettings() const;
  void setField(const QString& key, const QString& value);
  void onSuggested(const RuleProposal& proposal);
  void clearSuggestion();
  // Shows at once what is wrong with a selector key's value.
  void updateSelectorError(const QString& key);
  // The marks of a field: changed by the suggestion, invalid.
  void restyle(const QString& key);
  void onRegionPicked(const HtmlElement& element);
  void onCheckPage(quint64 ticket, const std::shared_ptr<const HtmlDocument>& document);
  // Starts checking on another article of the list page; without a list page m_checkHint
  // says why it cannot.
  void startCheck();
  void checkMarkers(const std::shared_ptr<const HtmlDocument>& other);
  void showRegionHint();
  bool refuse(const QString& text);

  SiteRulesDraft m_draft;
  QString m_tryProgram;
  QString m_catalog; // of the site in the form
  QString m_site;    // in the form; empty when none
  bool m_filling = false;
  TryRun* m_try;
  TriedSite m_tried;
  SuggestRun* m_suggest;
  // The values the last suggestion replaced (key, previous text), for its undo.
  QList<std::pair<QString, QString>> m_beforeSuggestion;
  QSet<QString> m_suggested;
  QSet<QString> m_invalid;
  // Checking a picked region's selector, or the markers of a selection, on another article
  // of the list page.
  HiddenBrowser* m_checkBrowser;
  quint64 m_checkTicket = 0;
  bool m_checkingList = false;
  bool m_checkingMarkers = false;
  QString m_checkSelector;
  QString m_markerSelection; // the selection whose markers are checked
  QString m_markerPageText;  // the text of the page it was made in
  QString m_regionHint;      // what the pick set
  QString m_checkHint;       // what the check found

  QTreeWidget* m_tree = nullptr;
  QHash<QString, QLineEdit*> m_fields;
  // On/off keys: the check box shown, driving the (hidden) field of the key.
  QHash<QString, QCheckBox*> m_checkBoxes;
  QHash<QString, QLabel*> m_previews;
  QHash<QString, QLabel*> m_labels;
  QHash<QString, QLabel*> m_selectorErrors;
  QPushButton* m_suggestButton = nullptr;
  QPushButton* m_undoSuggestButton = nullptr;
  QLabel* m_suggestSummary = nullptr;
  QLabel* m_formTitle = nullptr;
  QPushButton* m_tryButton = nullptr;
  QPushButton* m_stopButton = nullptr;
  QLabel* m_tryStatus = nullptr;
  QTableWidget* m_links = nullptr;
  QListWidget* m_articles = nullptr;
  QTextBrowser* m_content = nullptr;
  QListWidget* m_pictures = nullptr;
  QListWidget* m_warnings = nullptr;
  QTabWidget* m_tabs = nullptr;
  PagePicker* m_picker = nullptr;
  QLabel* m_pickHint = nullptr;
  QTextBrowser* m_pickCut = nullptr;
  QString m_pickTitle; // the link text of the article being picked in
};
