// The main window's side of its folder dialogs, find in folder, filter, layout and tips.
#include "reader/main/umain.h"
#include "ui_umain.h"

#include "reader/core/readerpictures.h"
#include "reader/core/recordlistmodel.h"
#include "reader/dialogs/layout.h"
#include "reader/dialogs/uchangetofolder.h"
#include "reader/dialogs/ufilter.h"
#include "reader/dialogs/ulitsearch.h"
#include "reader/dialogs/unewfolder.h"
#include "reader/dialogs/utips.h"

#include <QAction>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace {

// Runs a task once, when the window it watches is first shown.
class FirstShowWatcher : public QObject {
public:
  FirstShowWatcher(QWidget* window, std::function<void()> task) : QObject(window), m_task(std::move(task)) {
    window->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched == parent()) {
      watched->removeEventFilter(this);
      // The tip window comes once the main window stands.
      QTimer::singleShot(0, parent(), m_task);
      deleteLater();
    }
    return false;
  }

private:
  std::function<void()> m_task;
};

} // namespace

void TFrmMain::CreateDialogs() {
  const QList<QIcon> pictures = ReaderPictures::tree();

  m_filterDialog = new TFrmFilter(m_installDir, m_filter.title, m_filter.content, this);
  connect(m_filterDialog, &TFrmFilter::failed, this, &TFrmMain::ShowError);
  // New keywords narrow the list at once, as a click on its node would list it again.
  connect(m_filterDialog, &TFrmFilter::filterWritten, this, [this] {
    LoadFilter();
    if (m_model->listing().kind != ViewKind::SubCategory || !m_model->listing().table.isEmpty()) TreeView1Click();
  });

  const LayoutParts parts{ui->Panel1, ui->Splitter3, ui->Panel4, ui->Panel6, ui->ToolBar1, ui->CoolBar2};
  m_layoutDialog = new TfrmLayout(m_installDir, parts, this);
  connect(m_layoutDialog, &TfrmLayout::failed, this, &TFrmMain::ShowError);

  m_newFolderDialog = new TFrmNewFolder(m_installDir, this);
  connect(m_newFolderDialog, &TFrmNewFolder::failed, this, &TFrmMain::ShowError);
  connect(m_newFolderDialog, &TFrmNewFolder::folderAdded, this, [this] { BuildCatalogTree(ui->TreeView1); });

  m_toFolderDialog = new TFrmToFolder(m_installDir, this);
  m_toFolderDialog->setPictures(pictures.value(1), pictures.value(int(pictures.size()) - 2));
  m_toFolderDialog->setMoveRows([this](const QString& folder, bool move, QString* error) {
    return m_model->moveToFolder(ui->ListView1->selectedRowNumbers(), folder, move, error);
  });
  connect(m_toFolderDialog, &TFrmToFolder::failed, this, &TFrmMain::ShowError);
  connect(m_toFolderDialog, &TFrmToFolder::folderAdded, this, [this] { BuildCatalogTree(ui->TreeView1); });

  m_litSearchDialog = new TFrmLitSearch(this);
  m_litSearchDialog->setRecordList(m_model, RecordListModel::TitleColumn);
  connect(m_litSearchDialog, &TFrmLitSearch::found, this, [this](int row) {
    // The found row is brought into sight and made current; the selection stays as it is.
    const QModelIndex index = m_model->index(row, RecordListModel::TitleColumn);
    ui->ListView1->scrollTo(index);
    ui->ListView1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    ShowRecord(row);
  });
  // The same as the menu's "所有纪录": the search window. The find dialog is modal and would
  // block the search window, so it steps aside first; the search window then opens once its
  // loop has ended.
  connect(m_litSearchDialog, &TFrmLitSearch::advancedSearchRequested, this, [this] {
    m_litSearchDialog->reject();
    QTimer::singleShot(0, this, [this] {
      if (QAction* all = Command(QStringLiteral("N14"))) all->trigger();
    });
  });

  new FirstShowWatcher(this, [this] {
    if (TFrmTip::ShowAtStartSetting()) ShowTipWindow();
  });
}

void TFrmMain::ShowFindInFolder() {
  if (m_model->rowCount() == 0) return;
  m_litSearchDialog->exec();
}

void TFrmMain::MoveToFolder(bool copy) {
  m_toFolderDialog->setMoveMode(copy ? 0 : 1);
  m_toFolderDialog->Label1()->setText(copy ? QStringLiteral("复制到下列的自定义文件夹：")
                                           : QStringLiteral("移动到下列的自定义文件夹："));
  m_toFolderDialog->setWindowTitle(copy ? QStringLiteral("复制到文件夹") : QStringLiteral("移动到文件夹"));
  m_toFolderDialog->show();
  m_toFolderDialog->raise();
  m_toFolderDialog->activateWindow();
}

void TFrmMain::ShowLayoutDialog() {
  m_layoutDialog->exec();
}

void TFrmMain::ShowFilterDialog() {
  m_filterDialog->show();
  m_filterDialog->raise();
  m_filterDialog->activateWindow();
}

void TFrmMain::ShowTipWindow() {
  auto* tip = new TFrmTip(m_installDir, this);
  tip->setAttribute(Qt::WA_DeleteOnClose);
  QString error;
  if (!tip->LoadTips(&error)) ShowError(error);
  tip->show();
}

void TFrmMain::CloseFolderPanel() {
  m_layoutDialog->CloseResourcePart();
}

void TFrmMain::CloseExtraPanel() {
  m_layoutDialog->CloseAdditoryPart();
}
