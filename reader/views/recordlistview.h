#pragma once

#include "store/recordstore.h"

#include <QList>
#include <QTreeView>

#include <optional>

class CommandTable;
class QMenu;
class RecordListModel;

// The record list of the reader's main window: the rows of the clicked node in five centred
// columns (the first, 40 pixels, for the read picture), their count taken beside the window,
// and the moving of the selection from row to row.
class RecordListView : public QTreeView {
  Q_OBJECT
public:
  explicit RecordListView(QWidget* parent = nullptr);

  [[nodiscard]] RecordListModel* listModel() const { return m_model; }

  // The list's context menu; its entries join the list's actions and their shortcuts work
  // where the list has the focus.
  void setPopupMenu(QMenu* menu);

  // Column captions for what a view kind lists ("发表时间" or "类别" in the fourth column).
  void setColumnCaptionsFor(ViewKind kind);

  // Lists a node's records in the order last chosen by a header click (at first the listing's
  // own, newest first): the rows from their first batch at once, the count from a count
  // statement that runs beside the window on a connection of its own, since counting a
  // sub-category of a million records takes a second. On failure the list keeps its rows.
  bool list(RecordStore* store, const Listing& listing, QString* error = nullptr);
  // Reads the listed rows and their count again, after others changed the store: the rows
  // that stay keep their place and the selection; when the selected row went, the row now in
  // its place is selected (or the last row, or none when the list emptied).
  void refresh();
  // Whether the list shows rows of this catalog table.
  [[nodiscard]] bool shows(const QString& table) const;
  // Empties the list and forgets the count under way.
  void clearListing();
  // Sizes the columns to their content; the picture column stays 40 pixels.
  void fitColumns();
  // True while the count of the last listing is still being taken.
  [[nodiscard]] bool isCounting() const { return m_counting; }
  // The rows the list holds by its count, less those removed since.
  [[nodiscard]] int listedRows() const { return m_listedRows; }

  // The selected rows in display order; the first of them, or -1.
  [[nodiscard]] QList<int> selectedRowNumbers() const;
  [[nodiscard]] int firstSelectedRow() const;
  // Moves the selection from the first selected row to the one above or below; without such
  // a row every row ends unselected.
  void selectPreviousRow();
  void selectNextRow();
  // Reads every row and selects them all.
  void selectEveryRow();
  // Marks the first selected row read or unread. A failing read mark passes unnoticed (the row
  // keeps its new picture); a failing unread mark is told.
  void markRead(bool read);

  // Adds the list's commands to the window's table: select all, previous and next row, and
  // the read and unread marks of the menu and the context menu.
  void registerCommands(CommandTable& table);

Q_SIGNALS:
  // The count of the last listing came in.
  void counted(int rows, int read);
  void countFailed(const QString& error);
  // A statement of the list found the store's server gone.
  void storeUnreachable(const QString& error);
  // Delete was pressed and no enabled command took the key.
  void deleteKeyPressed();
  // A header click's listing could not be read; the list stays as it was.
  void sortFailed(const QString& error);
  // A command on the rows failed.
  void failed(const QString& error);

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void prepareFonts();
  void sortIndicatorChanged(int column, Qt::SortOrder order);
  // Takes the listing's count beside the window, on a connection of its own.
  void startCount(const QString& storeLocation, const Listing& listing);
  void countArrived(quint64 generation, const std::optional<ListingCount>& count, const QString& error,
                    bool unreachable);
  void selectNeighbour(int first, int neighbour);

  class SizeMemo;

  RecordListModel* m_model = nullptr;
  SizeMemo* m_sizeMemo = nullptr;
  ListingSort m_sort; // the order of every listing until the next header click
  int m_sortColumn = -1;
  int m_listedRows = 0;
  quint64 m_countGeneration = 0;
  bool m_counting = false;
};
