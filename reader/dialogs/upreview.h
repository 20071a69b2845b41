#pragma once

#include <QMainWindow>
#include <QStringList>

class CommandTable;
class QAbstractItemView;
class QAction;
class QActionGroup;
class QFileDialog;
class QLabel;
class QMenu;
class RecordPageView;

// The preview window: one record's page in a window of its own, under a header of its
// sub-category, title and receiving time, with the page commands and the stepping through
// the main window's record list. The main window's preview operation fills and shows it;
// stepping moves the main list's selection and asks the main window to preview again. Its
// menus and tool bar come from the main window's command table, where it adds its own
// commands under the scope kScope; delete, help and the licence text run the main window's.
class TFrmPreview : public QMainWindow {
  Q_OBJECT
public:
  static inline const QString kScope = QStringLiteral("Preview");

  explicit TFrmPreview(CommandTable* commands, QWidget* parent = nullptr);

  // The main window's record list, which the stepping commands move through.
  void setRecordList(QAbstractItemView* list) { m_list = list; }

  [[nodiscard]] RecordPageView* WebBrowser1() const { return m_browser; }
  // Widens the window, before it is first shown, so that a page this wide (in CSS pixels)
  // fits beside the view's vertical scroll bar without a horizontal one.
  void fitPageWidth(int pageWidth);
  [[nodiscard]] QLabel* Label1() const { return m_labels[0]; }
  [[nodiscard]] QLabel* Label2() const { return m_labels[1]; }
  [[nodiscard]] QLabel* Label3() const { return m_labels[2]; }
  [[nodiscard]] QLabel* Label4() const { return m_labels[3]; }

  // The text-size entries: 4 largest to 0 smallest.
  [[nodiscard]] static qreal zoomFactor(int size);

  // The folders whose files a saved page may take in: the page template's and the download folder.
  void setLocalFolders(const QStringList& folders) { m_localFolders = folders; }
  // Writes the page as the view shows it, with its local style sheet and pictures inside, as
  // UTF-8. The write happens once the view has handed over its page; saved() tells the end.
  void savePage(const QString& file);

  // Stepping through the main list (the first selected row is where each step starts).
  void PreviousRow();
  void NextRow();
  void PreviousSelectedRow();
  void NextSelectedRow();

Q_SIGNALS:
  // The main list's selection moved to this row: show its record and preview it.
  void stepped(int row);
  void saved(const QString& file, bool ok);

private:
  void BuildMenusAndBars();
  void SaveRecord();
  void SaveAsWebPage();
  void FindInText();
  void SetTextSize(QAction* entry);
  void ToggleOffline();
  void ToggleStatusBar();
  void Delete();
  // Moves the main list's selection from the first selected row to target and previews it.
  void StepTo(int first, int target);
  [[nodiscard]] QList<int> selectedRows() const;
  [[nodiscard]] int rowCount() const;
  void message(const QString& text);

  CommandTable* m_commands;
  QAbstractItemView* m_list = nullptr;
  RecordPageView* m_browser = nullptr;
  QLabel* m_labels[4] = {};
  QLabel* m_panels[3] = {};
  QFileDialog* m_saveDialog = nullptr;
  QActionGroup* m_textSizes = nullptr;
  QStringList m_localFolders;
};
