#pragma once

#include <QStyledItemDelegate>

// Draws a tree node's number of unread records beside its name, in the manner of a mail
// reader's folder list. The number is the node's data under the role given, never part of
// its text, which stays the name other parts of the reader compare; nothing is drawn for 0.
class UnreadCountDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  UnreadCountDelegate(int countRole, QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // The text drawn for a number ("(12)"); empty for 0 and less.
  [[nodiscard]] static QString countText(int unread);

private:
  int m_countRole;
};
