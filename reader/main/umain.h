#pragma once

#include "store/recordstore.h"

#include <QIcon>
#include <QMainWindow>
#include <QPrinter>
#include <QStringList>
#include <QUrl>

#include <memory>

class QAbstractItemView;
class QDialog;
class QLabel;
class QMenu;
class QProgressBar;
class QTabBar;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class OfflineInterceptor;
class ProfileFile;
class RecordListModel;

namespace Ui {
class TFrmMain;
}

// The two filter keywords of Filter.ini; kept for the filter dialog, not applied to listings.
struct TMyFilter {
  QString title;
  QString content;
};

// What the preview operation hands to the preview window.
struct PreviewContent {
  QUrl address;
  QString caption;
  int picture = 0; // the list picture: 0 unread, 1 read
  QString label1;
  QString label2;
  QString label3;
  QString label4;
};

// The reader's main window: the tree of catalogs, folders and the trash, the record list of
// the clicked node under two state tabs, and the page of the selected record.
class TFrmMain : public QMainWindow {
  Q_OBJECT
public:
  // Kinds of tree node, kept in the node's data.
  enum NodeKind { RootNode = 1, CatalogNode, SubCategoryNode, FolderNode, TrashNode };
  static constexpr int kNodeKindRole = Qt::UserRole;

  // installDir: the folder of the install tree (the program's own folder when empty).
  explicit TFrmMain(const QString& installDir = {}, QWidget* parent = nullptr);
  ~TFrmMain() override;

  // Operations other windows call.
  bool BuildCatalogTree(QTreeWidget* tree);
  void TreeView1Click();
  void ListView1SelectItem();
  // Shows the record of one list row as selecting it alone would, without touching the
  // list's selection (the find-in-folder dialog shows what it finds this way).
  void ShowRecord(int row);
  void Preview(QAbstractItemView* list);
  void DeleteSelected(bool all = false);
  [[nodiscard]] RecordStore* StoreConnection() { return m_store.get(); }
  [[nodiscard]] const QString& CurrentTable() const { return m_currentTable; }
  [[nodiscard]] ViewKind CurrentViewKind() const { return m_viewKind; }
  [[nodiscard]] const TMyFilter& MyFilter() const { return m_filter; }
  void LoadFilter();
  [[nodiscard]] int ReadMarkDelay() const { return m_readMarkDelay; }
  [[nodiscard]] const QString& InstallDir() const { return m_installDir; }
  [[nodiscard]] QString PageFile() const;
  [[nodiscard]] const QStringList& PageLines() const { return m_pageLines; }
  // What the preview window was last given; its picture follows the read mark.
  [[nodiscard]] const PreviewContent& LastPreview() const { return m_lastPreview; }
  [[nodiscard]] RecordListModel* ListModel() const { return m_model; }
  // True while the count of the last listing is still being taken.
  [[nodiscard]] bool IsCounting() const { return m_counting; }

  // Record and folder operations.
  void MarkRead(bool read);
  void MarkAllRead(bool read);
  void EmptyTrash();
  void Restore();
  void NewFolder();
  void RenameFolder();
  void DeleteFolder();
  void FolderProperties();
  void SelectAll();
  void PreviousRow();
  void NextRow();

  // Commands on the shown page.
  void PrintPage();
  void PageSetup();
  void PageProperties();
  void Refresh();
  void SetOffline(bool offline);

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FormCreate();
  void FormShow();
  void LoadReadMarkDelay();
  void SetColumnCaptions(ViewKind kind);
  bool OpenRecordList(const Listing& listing);
  void FillRecordList();
  void CountArrived(quint64 generation, const std::optional<ListingCount>& count, const QString& error);
  void ListView1Click();
  void Timer1Timer();
  void TreeView1Change(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void ExpandSelectedBranch(QTreeWidgetItem* current);
  void ClearPage();
  void ShowError(const QString& text);
  bool Ask(const QString& text, bool warning);
  void SetListedCount(int rows, int read);
  void BuildMenusAndBars();
  [[nodiscard]] QList<int> SelectedRows() const;
  [[nodiscard]] int FirstSelectedRow() const;
  [[nodiscard]] QString SelectedTabCaption() const;
  [[nodiscard]] bool HasPageAddress() const;
  [[nodiscard]] ProfileFile CatalogIni() const;

  // Command states of the menus and tool bar; they come with the menus of the window.
  void SetNoItemState();
  void SetListedState();
  void SetItemState();
  void CheckFolderCommands();

  // Places of the commands to the agent, the dialogs and the tip window, which other
  // parts of the reader fill.
  void StartAgent();
  void CloseAgent();
  void BuildAgentCommandMenus();
  void ShowTipOfTheDayAtStart();
  void SetSearchScope(const QString& catalog, const QString& subCategory);
  void OpenMoveCopyDialog(int moveMode);
  void ShowPreviewWindow(const PreviewContent& content);
  void SetPreviewIcon(int picture);

  std::unique_ptr<Ui::TFrmMain> ui;
  QString m_installDir;
  QStringList m_catalogNames;
  QString m_currentTable;
  ViewKind m_viewKind = ViewKind::SubCategory;
  int m_readMarkDelay = 0;
  QStringList m_pageLines;
  TMyFilter m_filter;
  QString m_savedFrom;
  std::unique_ptr<RecordStore> m_store;
  RecordListModel* m_model = nullptr;
  QTimer* m_timer1 = nullptr;
  QTabBar* m_tabSet1 = nullptr;
  QProgressBar* m_progressBar1 = nullptr;
  QLabel* m_countText = nullptr;
  QMenu* m_popupList = nullptr;
  QMenu* m_popupTvw = nullptr;
  QMenu* m_popupGet = nullptr;
  QMenu* m_popupInto = nullptr;
  QDialog* m_listProperty = nullptr;
  OfflineInterceptor* m_interceptor = nullptr;
  QList<QIcon> m_treePictures;
  QList<QIcon> m_listPictures;
  QPrinter m_printer;
  int m_listedRows = 0;
  PreviewContent m_lastPreview;
  QString m_searchScope;
  QString m_searchSubCategory;
  bool m_shown = false;
  quint64 m_countGeneration = 0;
  bool m_counting = false;
  bool m_expandingAll = false;
};
