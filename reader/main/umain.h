#pragma once

#include "store/recordstore.h"

#include <QMainWindow>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class NoticeListener;
class StoreWatch;
class OutsideCommands;
struct RunNotice;
class QAbstractItemView;
class QAction;
class QTimer;
class CommandMenus;
class CommandTable;
class QTreeWidget;
class RecordListModel;
class TFrmListProperty;
class TFrmPreview;
class TFrmSearch;
class TFrmFilter;
class TFrmLitSearch;
class TFrmNewFolder;
class TFrmToFolder;
class TfrmLayout;

namespace Ui {
class TFrmMain;
}

// The two filter keywords of Filter.ini; every listing shows only the records holding them.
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

// The reader's main window. It composes the catalog tree (TreeView1), the record list of the
// clicked node (ListView1) under the state tabs of the status bar, and the page of the
// selected record (WebBrowser1), and wires them. Each view adds its own commands to the
// window's command table; the window adds those that join views or open its dialogs, and lays
// them all out in its menus, context menus and tool bar.
class TFrmMain : public QMainWindow {
  Q_OBJECT
public:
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
  [[nodiscard]] const QStringList& PageLines() const;
  // What the preview window was last given; its picture follows the read mark.
  [[nodiscard]] const PreviewContent& LastPreview() const { return m_lastPreview; }
  [[nodiscard]] RecordListModel* ListModel() const { return m_model; }
  // True while the count of the last listing is still being taken.
  [[nodiscard]] bool IsCounting() const;

  // Record and folder operations that join the views; the rest are the views' own commands.
  void MarkAllRead(bool read);
  void EmptyTrash();
  void Restore();
  void NewFolder();
  void FolderProperties();

  // Windows of their own: the search window, the find-in-folder, move/copy, layout, filter
  // and tip dialogs, and the two close buttons of the left panel's headers.
  void ShowSearchWindow();
  void ShowFindInFolder();
  void MoveToFolder(bool copy);
  void ShowLayoutDialog();
  void ShowFilterDialog();
  void ShowTipWindow();
  void CloseFolderPanel();
  void CloseExtraPanel();

  // Command states: at creation, after each listing, after a mouse click on a selected row.
  void SetNoItemState();
  void SetListedState();
  void SetItemState();
  // A command of the menus, tool bar or context menus by its name; nullptr for none.
  [[nodiscard]] QAction* Command(const QString& name) const;
  // The commands to the agent and the outside programs.
  [[nodiscard]] OutsideCommands& Outside() { return *m_outside; }

  // A collection or transfer the reader asked the agent for has ended: the listing and the
  // tree's numbers are taken again and the status bar says how it went.
  void RunEnded(const RunNotice& notice);
  // Others changed these catalog tables of the store: the list, when it shows one of them,
  // and the tree's numbers follow.
  void StoreChanged(const QStringList& tables);
  // The store answers again after it could not be reached: what is shown is read afresh.
  void StoreReachableAgain();
  // Whether the store's server is known not to answer (the status bar says so meanwhile).
  [[nodiscard]] bool StoreUnreachable() const;
  // The watch over the store's changes and its server (nothing watched on a file).
  [[nodiscard]] StoreWatch* Watch() const { return m_storeWatch; }

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void FormCreate();
  void LoadReadMarkDelay();
  bool OpenRecordList(const Listing& listing);
  void FillRecordList();
  void ListView1Click();
  void Timer1Timer();
  // "catalog->sub-category" for a record of table; the sub-category alone when no catalog has it.
  [[nodiscard]] QString CategoryPath(const QString& table, const QString& subCategory) const;
  void ShowError(const QString& text);
  // The list read again after others changed it; the page follows when its row went.
  void RefreshRecordList();
  // The window's own commands, and where every command of the table shows.
  void RegisterCommands();
  void BuildMenusAndBars();
  [[nodiscard]] int FirstSelectedRow() const;
  // Creates the dialogs hidden and applies the saved layout.
  void CreateDialogs();

  // The search and preview windows, created hidden with this window and kept until it goes.
  void CreateSearchWindow();
  void CreatePreviewWindow();
  // The search window's scope field, and its sub-category field when one is given.
  void SetSearchScope(const QString& catalog, const std::optional<QString>& subCategory = std::nullopt);
  void ShowPreviewWindow(const PreviewContent& content);
  void SetPreviewIcon(int picture);
  // The preview window stepped the list's selection to this row.
  void PreviewRow(int row);

  std::unique_ptr<Ui::TFrmMain> ui;
  QString m_installDir;
  std::unique_ptr<OutsideCommands> m_outside;
  CommandTable* m_commands = nullptr;
  CommandMenus* m_menus = nullptr;
  QStringList m_catalogNames;
  QString m_currentTable;
  ViewKind m_viewKind = ViewKind::SubCategory;
  int m_readMarkDelay = 0;
  TMyFilter m_filter;
  std::unique_ptr<RecordStore> m_store;
  RecordListModel* m_model = nullptr;
  QTimer* m_timer1 = nullptr;
  TFrmListProperty* m_listProperty = nullptr;
  TFrmFilter* m_filterDialog = nullptr;
  TfrmLayout* m_layoutDialog = nullptr;
  TFrmNewFolder* m_newFolderDialog = nullptr;
  TFrmToFolder* m_toFolderDialog = nullptr;
  TFrmLitSearch* m_litSearchDialog = nullptr;
  PreviewContent m_lastPreview;
  TFrmSearch* m_search = nullptr;
  TFrmPreview* m_preview = nullptr;
  NoticeListener* m_runNotices = nullptr;
  StoreWatch* m_storeWatch = nullptr;
};
