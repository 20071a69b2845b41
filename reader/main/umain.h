#pragma once

#include "store/recordstore.h"

#include <QMainWindow>
#include <QStringList>
#include <QUrl>

#include <memory>

class QAbstractItemView;
class QTimer;
class QTreeWidget;
class RecordListModel;
class TFrmListProperty;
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
// selected record (WebBrowser1), and wires them with its menus and tool bar; the work of
// each operation is done by the view it belongs to.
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

  // The folder dialogs, find in folder, filter, layout and tips.
  // Find in folder: only when the list has rows; modal.
  void ShowFindInFolder();
  // Opens the move/copy dialog on the selected rows.
  void MoveToFolder(bool copy);
  void ShowLayoutDialog();
  void ShowFilterDialog();
  // A new tip-of-the-day window each time.
  void ShowTipWindow();
  // The close buttons of the left panel's two parts.
  void CloseFolderPanel();
  void CloseExtraPanel();

  // Commands on the shown page.
  void PrintPage();
  void PageSetup();
  void PageProperties();
  void Refresh();
  void SetOffline(bool offline);

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void FormCreate();
  void LoadReadMarkDelay();
  bool OpenRecordList(const Listing& listing);
  void FillRecordList();
  void ListView1Click();
  void Timer1Timer();
  void ShowError(const QString& text);
  void BuildMenusAndBars();
  void ConnectCommands();
  [[nodiscard]] int FirstSelectedRow() const;
  // Creates the dialogs hidden and applies the saved layout.
  void CreateDialogs();

  // The search window's scope and sub-category fields, and the preview window's texts and
  // icon, kept until those windows exist.
  void SetSearchScope(const QString& catalog, const QString& subCategory);
  void ShowPreviewWindow(const PreviewContent& content);
  void SetPreviewIcon(int picture);

  std::unique_ptr<Ui::TFrmMain> ui;
  QString m_installDir;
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
  QString m_searchScope;
  QString m_searchSubCategory;
};
