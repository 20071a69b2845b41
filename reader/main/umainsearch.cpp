// The main window's side of the search window: creating it, showing it, and the scope its
// tree writes into it.
#include "reader/dialogs/usearch.h"
#include "reader/main/umain.h"

#include <QAbstractItemView>
#include <QLineEdit>

void TFrmMain::CreateSearchWindow() {
  m_search = new TFrmSearch(m_installDir, this);
  connect(m_search, &TFrmSearch::previewRequested, this, &TFrmMain::Preview);
}

void TFrmMain::ShowSearchWindow() {
  m_search->show();
  m_search->raise();
  m_search->activateWindow();
}

void TFrmMain::SetSearchScope(const QString& catalog, const std::optional<QString>& subCategory) {
  m_search->Edit1()->setText(catalog);
  if (subCategory) m_search->Edit3()->setText(*subCategory);
}
