#pragma once

#include "reader/core/searchthread.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QDialog>

class CheckedDateTimeEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTreeView;
class SearchResultModel;

// The search window: one catalog's records by title, sub-category, transfer state and
// receiving day. Each search runs on a thread of its own; the window stays usable, and a
// newer search supersedes one still running, so the list always shows the newest search's
// rows. Compact (criteria only) whenever it is shown, expanded with the results once a
// search starts.
class TFrmSearch : public QDialog {
  Q_OBJECT
public:
  static constexpr int kCompactHeight = 260;
  static constexpr int kExpandedHeight = 426;

  explicit TFrmSearch(const QString& installDir, QWidget* parent = nullptr);
  ~TFrmSearch() override;

  // The scope (a catalog's name) and the sub-category, which the main window's tree writes.
  [[nodiscard]] QLineEdit* Edit1() const { return m_edit1; }
  [[nodiscard]] QLineEdit* Edit3() const { return m_edit3; }
  [[nodiscard]] QTreeView* ListView1() const { return m_list; }

  // How each search runs its statement; the store's own search unless a test says otherwise.
  void setSearchRunner(TSearchThread::Runner runner) { m_runner = std::move(runner); }
  // True until the newest search has filled the list (or failed).
  [[nodiscard]] bool isSearching() const { return m_searching; }

  // The criteria as the controls hold them, read by each search.
  [[nodiscard]] const QString& SearchTable() const { return m_searchTable; }
  [[nodiscard]] const QString& SearchState() const { return m_searchState; }
  [[nodiscard]] const QDateTime& ReceivedBefore() const { return m_receivedBefore; }
  [[nodiscard]] const QDateTime& ReceivedAfter() const { return m_receivedAfter; }

Q_SIGNALS:
  // "预览" on the results: the main window's preview operation on this list.
  void previewRequested(QAbstractItemView* list);

protected:
  void showEvent(QShowEvent* event) override;

private:
  void FormCreate();
  void FormShow();
  void CheckBox2Click();
  void CollectSearchCriteria();
  void Button2Click();
  void Button4Click();
  void N4Click();
  void SearchEnded(TSearchThread* thread);
  void FillSearchResults(const QList<FoundRecord>& rows);
  void setExpanded(bool expanded);

  QString m_installDir;
  QLineEdit* m_edit1 = nullptr;
  QLineEdit* m_edit2 = nullptr;
  QLineEdit* m_edit3 = nullptr;
  QCheckBox* m_checkBox2 = nullptr;
  QComboBox* m_comboBoxEx1 = nullptr;
  CheckedDateTimeEdit* m_dateTimePicker1 = nullptr; // received before
  CheckedDateTimeEdit* m_dateTimePicker2 = nullptr; // received after
  QTreeView* m_list = nullptr;
  SearchResultModel* m_model = nullptr;
  QStatusBar* m_statusBar = nullptr;
  QProgressBar* m_progressBar = nullptr;
  QLabel* m_countPanel = nullptr;

  QString m_searchTable;
  QString m_searchState;
  QDateTime m_receivedBefore;
  QDateTime m_receivedAfter;

  TSearchThread::Runner m_runner = &TSearchThread::searchStore;
  quint64 m_searches = 0; // searches started; the newest is the only one that fills the list
  bool m_searching = false;
  bool m_titleNoteShown = false; // the note that title searches read every row is given once
};
