/*
 * Turns what a CollectionRunner reports into the texts the user reads: the two progress lines, the
 * tray tip and message-box texts. The constructor connects each runner signal to a lambda that
 * builds the text with the static helpers and re-emits it as one of its own signals. The helpers
 * are also callable on their own. Skipped catalogs collect in m_skipped across a chain and are
 * folded into the rest tip when receiving ends.
 */
#include "agent/collection/collectiontexts.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;

CollectionTexts::CollectionTexts(CollectionRunner* runner, QObject* parent) : QObject(parent) {
  connect(runner, &CollectionRunner::receivingStarted, this,
          [this](const QString& catalog) { Q_EMIT trayTipChanged(receivingTip(catalog)); });
  connect(runner, &CollectionRunner::progressReported, this, [this](const CollectionProgress& progress) {
    Q_EMIT line1Changed(linksFoundLine(progress));
    Q_EMIT line2Changed(articleReachedLine(progress));
  });
  // The next tick replaces the line; the tip stays until the run ends.
  connect(runner, &CollectionRunner::pageReadFailed, this, [this] {
    Q_EMIT line1Changed(readFailedLine());
    Q_EMIT trayTipChanged(readFailedTip());
  });
  // Both lines are blanked when the run stops taking articles, before runFinished arrives from the
  // end of the catalog.
  connect(runner, &CollectionRunner::runStopped, this, [this] {
    Q_EMIT line1Changed(QString());
    Q_EMIT line2Changed(QString());
  });
  connect(runner, &CollectionRunner::downloadDirectoryFailed, this,
          [this](const QString& directory) { Q_EMIT messageRaised(downloadDirectoryMessage(directory)); });
  // Each skip is appended, so the tip names every catalog skipped so far in the chain, for example
  // A、B.
  connect(runner, &CollectionRunner::catalogSkipped, this, [this](const QString& catalog) {
    m_skipped << catalog;
    Q_EMIT trayTipChanged(heldElsewhereTip(m_skipped));
  });
  connect(runner, &CollectionRunner::storeUnreachable, this,
          [this](const QString& catalog, const QString& store, const QString& error) {
            Q_EMIT messageRaised(storeUnreachableMessage(catalog, store, error));
          });
  // The skipped catalogs stay in the tip once nothing is received, until the next chain.
  connect(runner, &CollectionRunner::receivingEnded, this, [this] {
    // The skipped names go on a second line under the rest tip. Clearing here lets the next chain
    // start with an empty list.
    Q_EMIT trayTipChanged(m_skipped.isEmpty() ? restTip() : restTip() + u'\n' + heldElsewhereTip(m_skipped));
    m_skipped.clear();
  });
}

QString CollectionTexts::heldElsewhereTip(const QStringList& catalogs) {
  return catalogs.join(u"、"_s) + u"正由另一个采集程序接收，本机已跳过"_s;
}

QString CollectionTexts::storeUnreachableMessage(const QString& catalog, const QString& store, const QString& error) {
  QString text = u"无法连接信息库 "_s + store + u"，"_s + catalog + u"的采集已停止，下次采集从中断处继续"_s;
  // An error of only whitespace adds nothing; otherwise the trimmed reason follows in full-width
  // parentheses.
  if (!error.trimmed().isEmpty()) text += u"（"_s + error.trimmed() + u"）"_s;
  return text;
}

QString CollectionTexts::receivingTip(const QString& catalog) {
  return u"正在接收"_s + catalog + u"信息"_s;
}

QString CollectionTexts::restTip() {
  return u"Vorn Agent"_s;
}

QString CollectionTexts::readFailedLine() {
  return u"信息接收失败，请检查网络连接！"_s;
}

QString CollectionTexts::readFailedTip() {
  return u"信息接收失败，请检查网络连接，确定您在线！"_s;
}

QString CollectionTexts::linksFoundLine(const CollectionProgress& progress) {
  return u"搜索到 "_s + QString::number(progress.linksFound) + u" 条"_s + progress.catalog + u",当前类别："_s +
         progress.subCategory;
}

QString CollectionTexts::articleReachedLine(const CollectionProgress& progress) {
  return u"当前更新到 "_s + QString::number(progress.articleReached) + u" 条"_s + progress.catalog;
}

QString CollectionTexts::downloadDirectoryMessage(const QString& directory) {
  // The directory is shown with native separators, so on Windows it appears with backslashes.
  return u"本机建立文件下载目录"_s + QDir::toNativeSeparators(directory) + u"失败，请检查原因！"_s;
}
