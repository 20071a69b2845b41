#pragma once

#include "download/downloadrun.h"

#include <QHash>
#include <QStringList>
#include <QWidget>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;

// The download window: where the files go, a progress bar over the whole list, and one
// line per address saying what became of it. The run does the work; this only words it.
class DownloadWindow : public QWidget {
  Q_OBJECT
public:
  DownloadWindow(const QString& folder, QStringList addresses, QWidget* parent = nullptr);
  ~DownloadWindow() override;

  // Starts the run (or, for an empty list, says there is nothing to fetch).
  void start();
  [[nodiscard]] DownloadRun* run() const { return m_run; }
  // The per-address lines as shown, in list order.
  [[nodiscard]] QStringList lines() const;

  // The sentence for a failed address.
  [[nodiscard]] static QString failureLine(const QString& address, DownloadRun::Failure failure, const QString& detail);

Q_SIGNALS:
  // The list is done (at once for an empty list).
  void finished(int done, int failed);

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  QListWidgetItem* lineFor(int index);
  void setFileValue(int index, int percent);

  QStringList m_addresses;
  DownloadRun* m_run;
  QLabel* m_folderLabel;
  QLabel* m_summaryLabel;
  QProgressBar* m_progress;
  QListWidget* m_lines;
  QPushButton* m_closeButton;
  QHash<int, QListWidgetItem*> m_items;
};
