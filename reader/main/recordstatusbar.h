#pragma once

#include "store/storeschema.h"

#include <QStatusBar>

class QLabel;
class QProgressBar;
class QTabBar;

// The status bar of the reader's main window, in four panels: 0 the state tabs "未入库" and
// "已入库", 1 the progress bar of listings and deletions, 2 empty, 3 the count of the listed rows.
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

Q_SIGNALS:
  void stateTabChanged();

private:
  QTabBar* m_tabSet1 = nullptr;
  QProgressBar* m_progressBar1 = nullptr;
  QLabel* m_countText = nullptr;
};
