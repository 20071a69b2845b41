// The main window's side of the preview window: creating it, and the preview operation that
// fills it from the selected row of a list.
#include "reader/core/readerpictures.h"
#include "reader/core/recordlistmodel.h"
#include "reader/core/recordpage.h"
#include "reader/dialogs/upreview.h"
#include "reader/main/umain.h"
#include "reader/views/recordlistview.h"
#include "reader/views/recordpageview.h"
#include "shared/generalsettings.h"
#include "shared/installpaths.h"
#include "ui_umain.h"

#include <QAbstractItemView>
#include <QAction>
#include <QLabel>

#include <algorithm>

void TFrmMain::CreatePreviewWindow() {
  // Its menus come from this window's command table, where its delete, help and licence
  // commands find this window's.
  m_preview = new TFrmPreview(m_commands, this);
  m_preview->setRecordList(ui->ListView1);
  // The page template has a fixed width: the window opens wide enough for it.
  m_preview->fitPageWidth(RecordPage::pageWidth());
  const InstallPaths install(m_installDir);
  m_preview->setLocalFolders(
      {install.file(QStringLiteral("Template")), GeneralSettings(install).downloadUrl(install.binDir())});
  connect(m_preview, &TFrmPreview::stepped, this, &TFrmMain::PreviewRow);
}

void TFrmMain::ShowPreviewWindow(const PreviewContent& content) {
  m_lastPreview = content;
  m_preview->WebBrowser1()->setUrl(content.address);
  m_preview->setWindowTitle(content.caption);
  SetPreviewIcon(content.picture);
  m_preview->Label1()->setText(content.label1);
  m_preview->Label2()->setText(content.label2);
  m_preview->Label3()->setText(content.label3);
  m_preview->Label4()->setText(content.label4);
  m_preview->show();
}

void TFrmMain::SetPreviewIcon(int picture) {
  m_lastPreview.picture = picture;
  m_preview->setWindowIcon(ReaderPictures::list().value(picture));
}

void TFrmMain::PreviewRow(int row) {
  // With other rows still selected the list's own selection shows no record; the stepped-to
  // row is shown all the same, so the preview takes its page.
  if (ui->ListView1->selectedRowNumbers() != QList<int>{row}) ShowRecord(row);
  Preview(ui->ListView1);
}

void TFrmMain::Preview(QAbstractItemView* list) {
  if (!list || !list->selectionModel()) return;
  QModelIndexList selected = list->selectionModel()->selectedRows();
  if (selected.isEmpty()) return;
  std::sort(selected.begin(), selected.end());
  const QAbstractItemModel* model = list->model();
  const int row = selected.first().row();
  auto subItem = [&](int column) { return model->index(row, column).data().toString(); };
  PreviewContent content;
  content.address = ui->WebBrowser1->url();
  content.caption = subItem(RecordListModel::TitleColumn);
  content.picture = model->index(row, RecordListModel::PictureColumn).data(RecordListModel::ReadPictureRole).toInt();
  const auto record =
      m_store->fetchRecord(m_currentTable, subItem(RecordListModel::TypeColumn), subItem(RecordListModel::TitleColumn));
  if (record) {
    content.label1 = QStringLiteral("类别：") + record->type;
    content.label2 = QStringLiteral("标题：") + record->title;
    content.label3 = QStringLiteral("接收时间：") + RecordListModel::dateTimeText(record->gettime);
  } else {
    if (!m_store->lastError().isEmpty()) ShowError(m_store->lastError());
    // Not in the store (any more): the row's own texts.
    content.label1 = QStringLiteral("类别：") + subItem(RecordListModel::TypeColumn);
    content.label2 = QStringLiteral("标题：") + subItem(RecordListModel::TitleColumn);
    content.label3 = QStringLiteral("接收时间：");
  }
  ShowPreviewWindow(content);
}
