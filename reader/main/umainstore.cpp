// The main window's side of a store on a server: others' changes followed in the list and the
// tree, and the server going away and coming back.
#include "reader/core/recordlistmodel.h"
#include "reader/core/storewatch.h"
#include "reader/dialogs/upreview.h"
#include "reader/main/umain.h"
#include "reader/views/catalogtreeview.h"
#include "reader/views/recordlistview.h"
#include "reader/views/recordpageview.h"
#include "reader/views/recordstatusbar.h"
#include "store/recordstore.h"
#include "ui_umain.h"

#include <QTimer>

#include <algorithm>

bool TFrmMain::StoreUnreachable() const {
  return m_storeWatch->isUnreachable();
}

void TFrmMain::StoreChanged(const QStringList& tables) {
  if (m_storeWatch->isUnreachable()) return;
  if (std::any_of(tables.cbegin(), tables.cend(), [this](const QString& t) { return ui->ListView1->shows(t); }))
    RefreshRecordList();
  ui->TreeView1->refreshUnreadCounts();
}

void TFrmMain::StoreReachableAgain() {
  m_store->reconnect();
  ui->StatusBar1->clearStoreUnreachable();
  if (m_model->store()) RefreshRecordList();
  ui->TreeView1->refreshUnreadCounts();
}

void TFrmMain::RefreshRecordList() {
  const int selected = FirstSelectedRow();
  const QString title = selected >= 0 ? m_model->row(selected).title : QString();
  ui->ListView1->refresh();
  const int now = FirstSelectedRow();
  if (selected < 0) return;
  if (now < 0) {
    // The shown record went with the last row: the page goes too.
    m_timer1->stop();
    ui->WebBrowser1->clearPage();
    ui->StaticText1->setText(QStringLiteral("类别："));
    ui->StaticText2->setText(QStringLiteral("标题："));
    ui->StaticText3->setText(QStringLiteral("回复数："));
    return;
  }
  // The row the preview showed went: it shows the row now selected in its place.
  if (m_model->row(now).title != title && m_preview->isVisible()) Preview(ui->ListView1);
}
