#include "reader/views/unreadcountdelegate.h"

#include <QApplication>
#include <QPainter>

namespace {
constexpr int kGap = 4; // pixels between the name and the number
}

UnreadCountDelegate::UnreadCountDelegate(int countRole, QObject* parent)
    : QStyledItemDelegate(parent), m_countRole(countRole) {}

QString UnreadCountDelegate::countText(int unread) {
  return unread > 0 ? QStringLiteral("(%1)").arg(unread) : QString();
}

void UnreadCountDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyledItemDelegate::paint(painter, option, index);
  const QString count = countText(index.data(m_countRole).toInt());
  if (count.isEmpty()) return;
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
  const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
  const int nameWidth = opt.fontMetrics.horizontalAdvance(opt.text);
  QRect countRect = textRect.adjusted(std::min(nameWidth + kGap, textRect.width()), 0, 0, 0);
  if (countRect.width() <= 0) return;
  painter->save();
  QFont bold = opt.font;
  bold.setBold(true);
  painter->setFont(bold);
  painter->setPen(opt.state & QStyle::State_Selected ? opt.palette.color(QPalette::HighlightedText)
                                                     : opt.palette.color(QPalette::Link));
  painter->drawText(countRect, Qt::AlignLeft | Qt::AlignVCenter, count);
  painter->restore();
}

QSize UnreadCountDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  const QString count = countText(index.data(m_countRole).toInt());
  if (!count.isEmpty()) {
    QFont bold = option.font;
    bold.setBold(true);
    size.rwidth() += kGap + QFontMetrics(bold).horizontalAdvance(count);
  }
  return size;
}
