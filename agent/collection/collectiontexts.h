#pragma once

#include "agent/collection/collectionrunner.h"

#include <QObject>
#include <QString>
#include <QStringList>

// The texts of the collection runs as the user reads them: the two lines of the progress
// window, the tray tip and the message boxes, made from what a CollectionRunner reports.
// The progress window, the tray and the command line each follow a runner through one of
// these, so every sentence has this one home.
class CollectionTexts : public QObject {
  Q_OBJECT
public:
  explicit CollectionTexts(CollectionRunner* runner, QObject* parent = nullptr);

  // "正在接收" + catalog + "信息".
  [[nodiscard]] static QString receivingTip(const QString& catalog);
  // The tip of the tray when nothing is received.
  [[nodiscard]] static QString restTip();
  // The progress window's first line and the tray tip after a page could not be read.
  [[nodiscard]] static QString readFailedLine();
  [[nodiscard]] static QString readFailedTip();
  // "搜索到 " + links found + " 条" + catalog + ",当前类别：" + sub-category.
  [[nodiscard]] static QString linksFoundLine(const CollectionProgress& progress);
  // "当前更新到 " + article reached + " 条" + catalog.
  [[nodiscard]] static QString articleReachedLine(const CollectionProgress& progress);
  // The tray tip after catalogs were skipped, another agent sharing the store collecting them.
  [[nodiscard]] static QString heldElsewhereTip(const QStringList& catalogs);
  // The one message of a run whose store stopped answering: the store as a message names it
  // (a server's string is never shown, nor its password) and the reason.
  [[nodiscard]] static QString storeUnreachableMessage(const QString& catalog, const QString& store,
                                                       const QString& error);
  // The message box when the download directory cannot be created.
  [[nodiscard]] static QString downloadDirectoryMessage(const QString& directory);

Q_SIGNALS:
  void line1Changed(const QString& text);
  void line2Changed(const QString& text);
  void trayTipChanged(const QString& text);
  // A message box text.
  void messageRaised(const QString& text);

private:
  QStringList m_skipped; // catalogs of the current chain another agent was collecting
};
