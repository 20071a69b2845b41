#pragma once

#include "shared/runnotice.h"
#include "store/storeschema.h"

#include <QStatusBar>

class QLabel;
class QProgressBar;
class QTabBar;

// The status bar of the reader's main window, in five panels: 0 the state tabs "未入库" and
// "已入库", 1 the progress bar of listings and deletions, 2 the filter's mark while a filter
// narrows the listings, 3 the count of the listed rows, 4 how the last collection or transfer
// the reader asked for ended; and, at the right while it lasts, that the store cannot be reached.
class RecordStatusBar : public QStatusBar {
  Q_OBJECT
public:
  explicit RecordStatusBar(QWidget* parent = nullptr);

  [[nodiscard]] QTabBar* tabSet() const { return m_tabSet1; }
  [[nodiscard]] QProgressBar* progressBar() const { return m_progressBar1; }
  // The selected tab's caption: the state that listings of sub-categories and folders select.
  [[nodiscard]] RecordState selectedState() const;
  // "12条记录,5条已读".
  void setCount(int rows, int read);
  void clearCount();
  // "已过滤：…" while either keyword is set; empty otherwise.
  void setFilter(const QString& titleKeyword, const QString& contentKeyword);
  [[nodiscard]] QString filterText() const;
  // The end of a run the reader asked for, as a short sentence.
  void showRunResult(const RunNotice& notice);
  [[nodiscard]] QString runResult() const;
  [[nodiscard]] static QString runResultText(const RunNotice& notice);
  // While the store's server cannot be reached: a short sentence, its reason in the tip.
  void showStoreUnreachable(const QString& error);
  void clearStoreUnreachable();
  [[nodiscard]] QString storeState() const;

Q_SIGNALS:
  void stateTabChanged();

private:
  QTabBar* m_tabSet1 = nullptr;
  QProgressBar* m_progressBar1 = nullptr;
  QLabel* m_filterText = nullptr;
  QLabel* m_countText = nullptr;
  QLabel* m_runResult = nullptr;
  QLabel* m_storeState = nullptr;
};
