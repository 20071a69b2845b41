/*
 * The window reads the store at Direct/Direct.dat into m_held and rebuilds the tree from that
 * copy. FetchBulletins passes m_held to BulletinUpdate as what is held, then rereads the store.
 * Each node stores its kind, and each item node also stores its address, in item data roles.
 * Hovering reads these for the tip and the status bar, and a press opens the address only when it
 * is an http or https page.
 */
#include "direct/dtform.h"
#include "direct/bulletinsettings.h"
#include "direct/bulletinupdate.h"
#include "direct/directlog.h"
#include "direct/directpictures.h"
#include "direct/dtabout.h"
#include "direct/remoterowset.h"
#include "shared/plainmessagebox.h"
#include "ui_dtform.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QUrl>

namespace {

QString storePath(const InstallPaths& install) {
  return install.file(QStringLiteral("Direct/Direct.dat"));
}

// Only web pages are handed to the browser; any other address from the store stays closed.
bool isWebAddress(const QUrl& url) {
  return url.isValid() && !url.host().isEmpty() && (url.scheme() == u"http" || url.scheme() == u"https");
}

// The hourglass over the window while a request waits, restored however the wait ends.
class WaitCursor {
public:
  WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

// The network manager is a child of the window and so lives as long as it. The time-out starts at
// RemoteRowset's default until setRequestTimeout changes it.
TDirectForm::TDirectForm(const QString& installDir, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TDirectForm>()), m_install(installDir), m_store(storePath(m_install)),
      m_network(new QNetworkAccessManager(this)), m_timeoutMs(RemoteRowset::kTimeoutMs) {
  m_ui->setupUi(this);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowIcon(DirectPictures::window());
  m_ui->ToolButton1->setIcon(DirectPictures::update());
  m_ui->ToolButton2->setIcon(DirectPictures::about());
  connect(m_ui->ToolButton1, &QAction::triggered, this, &TDirectForm::ToolButton1Click);
  connect(m_ui->ToolButton2, &QAction::triggered, this, &TDirectForm::ToolButton2Click);
  connect(m_ui->tvwNode, &QTreeWidget::itemPressed, this, &TDirectForm::tvwNodeMouseDown);
  // Mouse moves arrive at the viewport, not at the tree widget itself, so the filter watches the
  // viewport.
  m_ui->tvwNode->viewport()->installEventFilter(this);
}

TDirectForm::~TDirectForm() = default;

bool TDirectForm::FormShow() {
  // A missing file and a store that will not open both end in the same warning and a false result.
  if (!QFileInfo::exists(m_store.path()) || !m_store.open()) {
    PlainText::warning(this, QStringLiteral("Error"), kStoreMissing);
    return false;
  }
  return LoadBulletinTree();
}

bool TDirectForm::LoadBulletinTree() {
  if (loadTree()) return true;
  PlainText::critical(this, windowTitle(), m_store.error());
  return false;
}

// On a failed read this returns false before m_held or the tree are touched, so the tree already
// shown stays as it was.
bool TDirectForm::loadTree() {
  const std::optional<BulletinContents> contents = m_store.read();
  if (!contents) return false;
  m_held = *contents;

  QTreeWidget* tree = m_ui->tvwNode;
  tree->clear();
  const QIcon picture = DirectPictures::node();
  QList<QTreeWidgetItem*> typeNodes;
  for (const BulletinType& type : m_held.types) {
    auto* node = new QTreeWidgetItem(tree, {type.name});
    node->setIcon(0, picture);
    node->setData(0, KindRole, TypeNode);
    typeNodes.append(node);
  }
  // An item's type is the position of its type node; items that name no node are kept
  // under a node of their own rather than lost.
  QTreeWidgetItem* other = nullptr;
  for (const BulletinItem& item : m_held.items) {
    // The type is a position in m_held.types counted from 0. With three types, "1" goes under the
    // second node, while "7", "-2" or a null type go under the other node. A text that is no
    // number reads as 0 and lands under the first node.
    const qint64 position = item.type.isNull() ? -1 : item.type.toLongLong();
    QTreeWidgetItem* parent = nullptr;
    if (position >= 0 && position < typeNodes.size()) {
      parent = typeNodes.at(position);
    } else {
      // The other node is made only for the first item that needs it, after all type nodes, so it
      // appears last.
      if (!other) {
        other = new QTreeWidgetItem(tree, {kOtherNode});
        other->setIcon(0, picture);
        other->setData(0, KindRole, OtherNode);
      }
      parent = other;
    }
    auto* node = new QTreeWidgetItem(parent, {item.title});
    node->setIcon(0, picture);
    node->setData(0, KindRole, ItemNode);
    node->setData(0, AddressRole, item.detailUrl);
  }
  return true;
}

int TDirectForm::FetchBulletins(QString* error) {
  // The tool bar rests while a request waits, so a second update cannot start inside the first.
  m_ui->ToolBar1->setEnabled(false);
  int added = -1;
  {
    // The block ends the hourglass and destroys the update before the tool bar comes back and the
    // tree is reloaded.
    WaitCursor hourglass;
    BulletinUpdate update(m_store, BulletinSettings(m_install).server(), m_network, m_timeoutMs);
    added = update.run(m_held);
    if (added < 0 && error) *error = update.error();
  }
  m_ui->ToolBar1->setEnabled(true);
  // On failure the tree is not reloaded and stays as it was.
  if (added < 0) return -1;
  // The tree is rebuilt from the store, not from the answer, so m_held holds what the next update
  // asks beyond.
  if (!loadTree()) {
    if (error) *error = m_store.error();
    return -1;
  }
  return added;
}

void TDirectForm::ToolButton1Click() {
  QString error;
  if (FetchBulletins(&error) < 0) PlainText::critical(this, windowTitle(), error);
}

void TDirectForm::ToolButton2Click() {
  TAboutBox box;
  box.exec();
}

void TDirectForm::tvwNodeMouseMove(const QPoint& viewportPos) {
  const QTreeWidgetItem* node = m_ui->tvwNode->itemAt(viewportPos);
  // Hovering over a type node or the other node leaves the last tip and status message in place.
  if (!node || node->data(0, KindRole).toInt() != ItemNode) return;
  const QString address = node->data(0, AddressRole).toString();
  // The address is the bulletin server's; a tip would take tags in it as rich text.
  m_ui->tvwNode->setToolTip(PlainText::escaped(address));
  m_ui->StatusBar1->showMessage(address);
}

void TDirectForm::tvwNodeMouseDown(QTreeWidgetItem* node) {
  // itemPressed comes for any mouse button, so a press on a type node or on the other node does
  // nothing.
  if (!node || node->data(0, KindRole).toInt() != ItemNode) return;
  const QString address = node->data(0, AddressRole).toString();
  const QUrl url(address);
  if (!isWebAddress(url)) {
    qCWarning(lcDirect) << "bulletin address not opened, it is no web page:" << address;
    return;
  }
  if (!QDesktopServices::openUrl(url)) qCWarning(lcDirect) << "the browser did not open" << address;
}

bool TDirectForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_ui->tvwNode->viewport() && event->type() == QEvent::MouseMove)
    tvwNodeMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
  // The event is passed on, never consumed, so the viewport still sees every move.
  return QDialog::eventFilter(watched, event);
}
