#include "sitedesk/tfrmsitedesk.h"

#include "agent/collection/pagerules.h"
#include "agent/collection/sitesettings.h"
#include "platform/hiddenbrowser.h"
#include "shared/plainmessagebox.h"
#include "shared/profilefile.h"
#include "sitedesk/contentview.h"
#include "sitedesk/pagepicking.h"
#include "sitedesk/sitekeys.h"

#include <QCloseEvent>
#include <QDate>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kCaption = u"站点规则"_s;

QPushButton* button(QWidget* parent, const QString& name, const QString& text, const QString& tip = {}) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  if (!tip.isEmpty()) b->setToolTip(tip);
  return b;
}

int numberOr(const QString& text, int def) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? v : def;
}

} // namespace

TFrmSitedesk::TFrmSitedesk(InstallPaths install, QWidget* parent)
    : QMainWindow(parent), m_draft(std::move(install)), m_try(new TryRun(this)) {
  setObjectName(u"FrmSitedesk"_s);
  m_tryProgram = m_draft.install().binDir() + u"/vornctl"_s;
  if (!m_draft.open()) PlainText::warning(this, kCaption, u"无法读取站点规则：%1"_s.arg(m_draft.lastError()));

  m_tree = new QTreeWidget(this);
  m_tree->setObjectName(u"TreeSites"_s);
  m_tree->setHeaderHidden(true);
  auto* left = new QWidget(this);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->addWidget(m_tree, 1);
  auto* siteButtons = new QGridLayout;
  QPushButton* add = button(left, u"BtnAddSite"_s, u"添加站点"_s);
  QPushButton* rename = button(left, u"BtnRenameSite"_s, u"改名"_s);
  QPushButton* remove = button(left, u"BtnDeleteSite"_s, u"删除"_s);
  QPushButton* up = button(left, u"BtnUp"_s, u"上移"_s, u"站点按此顺序采集"_s);
  QPushButton* down = button(left, u"BtnDown"_s, u"下移"_s, u"站点按此顺序采集"_s);
  siteButtons->addWidget(add, 0, 0);
  siteButtons->addWidget(rename, 0, 1);
  siteButtons->addWidget(remove, 0, 2);
  siteButtons->addWidget(up, 1, 0);
  siteButtons->addWidget(down, 1, 1);
  leftLayout->addLayout(siteButtons);
  QPushButton* saveButton = button(left, u"BtnSave"_s, u"保存"_s, u"把修改写入 Configuration/ThreadWebs.ini"_s);
  leftLayout->addWidget(saveButton);

  m_tabs = new QTabWidget(this);
  m_tabs->setObjectName(u"Tabs"_s);
  m_tabs->addTab(buildTryPane(), u"试采"_s);
  m_tabs->addTab(buildPickPane(), u"页面取位"_s);

  auto* split = new QSplitter(this);
  split->addWidget(left);
  split->addWidget(buildForm());
  split->addWidget(m_tabs);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 2);
  split->setStretchFactor(2, 4);
  setCentralWidget(split);
  resize(1280, 800);
  split->setSizes({200, 440, 640});

  connect(m_tree, &QTreeWidget::currentItemChanged, this, &TFrmSitedesk::onCurrentNodeChanged);
  connect(add, &QPushButton::clicked, this, &TFrmSitedesk::addSite);
  connect(rename, &QPushButton::clicked, this, &TFrmSitedesk::renameSite);
  connect(remove, &QPushButton::clicked, this, &TFrmSitedesk::removeSite);
  connect(up, &QPushButton::clicked, this, [this] { moveSite(-1); });
  connect(down, &QPushButton::clicked, this, [this] { moveSite(1); });
  connect(saveButton, &QPushButton::clicked, this, &TFrmSitedesk::save);
  connect(m_try, &TryRun::finished, this, &TFrmSitedesk::showReport);
  connect(m_try, &TryRun::failed, this, [this](const QString& message) {
    m_tryStatus->setText(message);
    m_tryButton->setEnabled(true);
    m_stopButton->setEnabled(false);
  });
  connect(m_try, &TryRun::stopped, this, [this] {
    m_tryStatus->setText(u"试采已停止"_s);
    m_tryButton->setEnabled(true);
    m_stopButton->setEnabled(false);
  });
  fillTree();
  updateTitle();
}

TFrmSitedesk::~TFrmSitedesk() = default;

QWidget* TFrmSitedesk::buildForm() {
  auto* box = new QWidget(this);
  auto* outer = new QVBoxLayout(box);
  m_formTitle = new QLabel(box);
  m_formTitle->setObjectName(u"FormTitle"_s);
  m_formTitle->setTextFormat(Qt::PlainText);
  outer->addWidget(m_formTitle);
  auto* form = new QFormLayout;
  const ProfileFile script(m_draft.install().configuration(u"script.ini"_s));
  for (const SiteKey& key : SiteKeys::all()) {
    auto* edit = new QLineEdit(box);
    edit->setObjectName(key.name);
    edit->setPlaceholderText(key.defaultValue.isEmpty() ? u"默认：空"_s : u"默认：%1"_s.arg(key.defaultValue));
    edit->setToolTip(key.meaning);
    auto* label = new QLabel(key.name, box);
    label->setToolTip(key.meaning);
    form->addRow(label, edit);
    m_fields.insert(key.name, edit);
    if (key.placeholders) {
      auto* preview = new QLabel(box);
      preview->setObjectName(key.name + u"Preview"_s);
      preview->setTextFormat(Qt::PlainText);
      preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
      preview->setWordWrap(true);
      form->addRow(preview);
      m_previews.insert(key.name, preview);
    }
    connect(edit, &QLineEdit::textChanged, this, [this, name = key.name] {
      updatePreview(name);
      if (m_filling) return;
      updateTitle();
      if (name.startsWith(u"CurTable"_s) || name == u"beginText"_s || name == u"endText"_s) updateCut();
    });
  }
  outer->addLayout(form);
  outer->addStretch(1);
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(box);
  scroll->setWidgetResizable(true);
  return scroll;
}

QWidget* TFrmSitedesk::buildTryPane() {
  auto* pane = new QWidget(this);
  auto* layout = new QVBoxLayout(pane);
  auto* bar = new QHBoxLayout;
  m_tryButton = button(pane, u"BtnTry"_s, u"试采"_s, u"按屏幕上的设置试采所选站点，不写入任何数据"_s);
  m_stopButton = button(pane, u"BtnStop"_s, u"停止"_s);
  m_stopButton->setEnabled(false);
  m_tryStatus = new QLabel(pane);
  m_tryStatus->setObjectName(u"TryStatus"_s);
  // Errors and reasons of a dry run repeat what the sites sent.
  m_tryStatus->setTextFormat(Qt::PlainText);
  m_tryStatus->setWordWrap(true);
  bar->addWidget(m_tryButton);
  bar->addWidget(m_stopButton);
  bar->addWidget(m_tryStatus, 1);
  layout->addLayout(bar);

  m_links = new QTableWidget(0, 3, pane);
  m_links->setObjectName(u"TryLinks"_s);
  m_links->setHorizontalHeaderLabels({u"链接文字"_s, u"结果"_s, u"地址"_s});
  m_links->horizontalHeader()->setStretchLastSection(true);
  m_links->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_links->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_links->verticalHeader()->hide();

  m_articles = new QListWidget(pane);
  m_articles->setObjectName(u"TryArticles"_s);
  m_content = new ContentView(pane);
  m_content->setObjectName(u"TryContent"_s);
  m_content->setOpenLinks(false);
  m_pictures = new QListWidget(pane);
  m_pictures->setObjectName(u"TryPictures"_s);
  m_warnings = new QListWidget(pane);
  m_warnings->setObjectName(u"TryWarnings"_s);
  QPushButton* pick =
      button(pane, u"BtnPickInPage"_s, u"在页面中取位"_s, u"打开所选文章的页面，点选正文所在的表格或单元格"_s);

  auto* articleSide = new QWidget(pane);
  auto* articleLayout = new QVBoxLayout(articleSide);
  articleLayout->setContentsMargins(0, 0, 0, 0);
  articleLayout->addWidget(new QLabel(u"文章"_s, articleSide));
  articleLayout->addWidget(m_articles, 1);
  articleLayout->addWidget(pick);
  articleLayout->addWidget(new QLabel(u"图片（前三个随信息保存）"_s, articleSide));
  articleLayout->addWidget(m_pictures, 1);
  articleLayout->addWidget(new QLabel(u"提示"_s, articleSide));
  articleLayout->addWidget(m_warnings, 1);

  auto* lower = new QSplitter(pane);
  lower->addWidget(articleSide);
  lower->addWidget(m_content);
  lower->setStretchFactor(1, 2);
  auto* split = new QSplitter(Qt::Vertical, pane);
  split->addWidget(m_links);
  split->addWidget(lower);
  split->setStretchFactor(1, 2);
  layout->addWidget(split, 1);

  connect(m_tryButton, &QPushButton::clicked, this, &TFrmSitedesk::tryCurrentSite);
  connect(m_stopButton, &QPushButton::clicked, this, &TFrmSitedesk::stopTry);
  connect(m_articles, &QListWidget::currentRowChanged, this, &TFrmSitedesk::showArticle);
  connect(pick, &QPushButton::clicked, this, [this] {
    const int row = m_articles->currentRow();
    if (row >= 0 && row < m_tried.articles.size()) pickInArticle(m_tried.articles[row].url);
  });
  return pane;
}

QWidget* TFrmSitedesk::buildPickPane() {
  auto* pane = new QWidget(this);
  auto* layout = new QVBoxLayout(pane);
  m_picker = new PagePicker(pane);
  m_picker->setObjectName(u"Picker"_s);
  m_pickHint = new QLabel(u"单击正文所在的单元格；选中一段正文可得出开始与结束标记"_s, pane);
  m_pickHint->setObjectName(u"PickHint"_s);
  m_pickHint->setTextFormat(Qt::PlainText);
  m_pickHint->setWordWrap(true);
  m_pickCut = new ContentView(pane);
  m_pickCut->setObjectName(u"PickCut"_s);
  auto* split = new QSplitter(Qt::Vertical, pane);
  split->addWidget(m_picker);
  split->addWidget(m_pickCut);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  layout->addWidget(split, 1);
  layout->addWidget(m_pickHint);
  connect(m_picker, &PagePicker::placePicked, this, &TFrmSitedesk::onPlacePicked);
  connect(m_picker, &PagePicker::textSelected, this, &TFrmSitedesk::onTextSelected);
  connect(m_picker, &PagePicker::pageLoaded, this, &TFrmSitedesk::updateCut);
  return pane;
}

void TFrmSitedesk::fillTree(const QString& catalog, const QString& site) {
  m_filling = true;
  m_tree->clear();
  QTreeWidgetItem* current = nullptr;
  for (const QString& c : m_draft.catalogs()) {
    auto* node = new QTreeWidgetItem(m_tree, {c});
    node->setData(0, KindRole, CatalogNode);
    node->setData(0, NameRole, c);
    if (c == catalog && site.isEmpty()) current = node;
    for (const QString& s : m_draft.sites(c)) {
      auto* leaf = new QTreeWidgetItem(node, {s});
      leaf->setData(0, KindRole, SiteNode);
      leaf->setData(0, NameRole, s);
      if (c == catalog && s == site) current = leaf;
    }
  }
  m_tree->expandAll();
  m_catalog = catalog;
  m_site = current && !site.isEmpty() ? site : QString();
  if (current) m_tree->setCurrentItem(current);
  m_filling = false;
  loadForm();
}

bool TFrmSitedesk::selectSite(const QString& catalog, const QString& site) {
  for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* node = m_tree->topLevelItem(i);
    if (node->data(0, NameRole).toString() != catalog) continue;
    for (int j = 0; j < node->childCount(); ++j)
      if (node->child(j)->data(0, NameRole).toString() == site) {
        m_tree->setCurrentItem(node->child(j));
        return m_site == site;
      }
  }
  return false;
}

void TFrmSitedesk::onCurrentNodeChanged(QTreeWidgetItem* current, QTreeWidgetItem*) {
  if (m_filling) return;
  commitForm();
  m_catalog.clear();
  m_site.clear();
  if (current) {
    if (current->data(0, KindRole).toInt() == SiteNode) {
      m_catalog = current->parent()->data(0, NameRole).toString();
      m_site = current->data(0, NameRole).toString();
    } else {
      m_catalog = current->data(0, NameRole).toString();
    }
  }
  loadForm();
}

QString TFrmSitedesk::currentCatalog() const {
  return m_catalog;
}

void TFrmSitedesk::loadForm() {
  m_filling = true;
  for (const SiteKey& key : SiteKeys::all()) {
    QLineEdit* edit = m_fields.value(key.name);
    edit->setText(m_site.isEmpty() ? QString() : m_draft.value(m_site, key.name));
    edit->setEnabled(!m_site.isEmpty());
    updatePreview(key.name);
  }
  m_filling = false;
  m_formTitle->setText(m_site.isEmpty() ? u"请选择一个站点"_s : u"站点：%1（目录 %2）"_s.arg(m_site, m_catalog));
  m_tryButton->setEnabled(!m_site.isEmpty() && !m_try->isRunning());
  updateTitle();
}

QList<std::pair<QString, QString>> TFrmSitedesk::formChanges() const {
  QList<std::pair<QString, QString>> changes;
  if (m_site.isEmpty()) return changes;
  for (const SiteKey& key : SiteKeys::all()) {
    const QString text = m_fields.value(key.name)->text();
    bool present = false;
    const QString stored = m_draft.value(m_site, key.name, &present);
    // An empty field of a key not written reads as the default already.
    if (present ? text.trimmed() != stored : !text.isEmpty()) changes.append({key.name, text.trimmed()});
  }
  return changes;
}

bool TFrmSitedesk::commitForm() {
  if (m_site.isEmpty()) return true;
  if (m_draft.setValues(m_site, formChanges())) return true;
  return refuse(m_draft.lastError());
}

bool TFrmSitedesk::isModified() const {
  return m_draft.isModified() || !formChanges().isEmpty();
}

void TFrmSitedesk::updateTitle() {
  setWindowTitle(kCaption + (isModified() ? u" *"_s : QString()));
}

void TFrmSitedesk::updatePreview(const QString& key) {
  QLabel* preview = m_previews.value(key);
  if (!preview) return;
  const QString text = m_fields.value(key)->text().trimmed();
  const bool shown = text.contains(u'{');
  preview->setVisible(shown);
  if (!shown) {
    preview->clear();
    return;
  }
  const ProfileFile script(m_draft.install().configuration(u"script.ini"_s));
  preview->setText(u"今天：%1"_s.arg(SiteRules::resolvePlaceholders(text, script, QDate::currentDate())));
}

bool TFrmSitedesk::refuse(const QString& text) {
  PlainText::warning(this, kCaption, text);
  return false;
}

void TFrmSitedesk::addSite() {
  const QString catalog = currentCatalog();
  if (catalog.isEmpty()) {
    refuse(u"请先选择一个目录"_s);
    return;
  }
  if (!commitForm()) return;
  bool ok = false;
  const QString name = QInputDialog::getText(
      this, u"添加站点"_s, PlainText::escaped(u"目录“%1”中新站点的名称："_s.arg(catalog)), QLineEdit::Normal, {}, &ok);
  if (!ok) return;
  if (!m_draft.addSite(catalog, name)) {
    refuse(m_draft.lastError());
    return;
  }
  fillTree(catalog, name);
}

void TFrmSitedesk::renameSite() {
  if (m_site.isEmpty() || !commitForm()) return;
  bool ok = false;
  const QString name = QInputDialog::getText(this, u"站点改名"_s, u"站点的新名称："_s, QLineEdit::Normal, m_site, &ok);
  if (!ok) return;
  const QString catalog = m_catalog;
  if (!m_draft.renameSite(catalog, m_site, name)) {
    refuse(m_draft.lastError());
    return;
  }
  fillTree(catalog, name);
}

void TFrmSitedesk::removeSite() {
  if (m_site.isEmpty()) return;
  if (!PlainText::question(this, kCaption, u"确定删除站点“%1”及其规则吗？"_s.arg(m_site))) return;
  const QString catalog = m_catalog;
  if (!m_draft.removeSite(catalog, m_site)) {
    refuse(m_draft.lastError());
    return;
  }
  fillTree(catalog);
}

void TFrmSitedesk::moveSite(int step) {
  if (m_site.isEmpty() || !commitForm()) return;
  const QString catalog = m_catalog;
  const QString site = m_site;
  const int to = int(m_draft.sites(catalog).indexOf(site)) + step;
  if (to < 0 || to >= m_draft.sites(catalog).size()) return;
  if (!m_draft.moveSite(catalog, site, to)) {
    refuse(m_draft.lastError());
    return;
  }
  fillTree(catalog, site);
}

bool TFrmSitedesk::save() {
  if (!commitForm()) return false;
  const QString catalog = m_catalog;
  const QString site = m_site;
  if (!m_draft.save()) return refuse(u"保存失败：%1"_s.arg(m_draft.lastError()));
  fillTree(catalog, site);
  return true;
}

void TFrmSitedesk::tryCurrentSite() {
  if (m_site.isEmpty() || m_try->isRunning() || !commitForm()) return;
  TryRun::Request request;
  request.program = m_tryProgram;
  request.installDir = m_draft.install().dir();
  request.catalog = m_catalog;
  request.site = m_site;
  request.threadWebs = m_draft.workingFile();
  m_tryButton->setEnabled(false);
  m_stopButton->setEnabled(true);
  m_tryStatus->setText(u"正在试采“%1”……"_s.arg(m_site));
  m_links->setRowCount(0);
  m_articles->clear();
  m_content->clear();
  m_pictures->clear();
  m_warnings->clear();
  updateTitle();
  m_try->start(request);
}

void TFrmSitedesk::stopTry() {
  m_try->stop();
}

void TFrmSitedesk::pickInArticle(const QString& url) {
  const int row = m_articles->currentRow();
  m_pickTitle = row >= 0 && row < m_tried.articles.size() && m_tried.articles[row].url == url
                    ? m_tried.articles[row].title
                    : QString();
  m_tabs->setCurrentIndex(1);
  m_picker->load(url);
}

void TFrmSitedesk::setField(const QString& key, const QString& value) {
  if (QLineEdit* edit = m_fields.value(key)) edit->setText(value);
}

void TFrmSitedesk::onPlacePicked(const PagePicker::Place& place) {
  if (m_site.isEmpty()) return;
  setField(u"CurTable_page"_s, QString::number(place.table));
  setField(u"CurTableRow"_s, QString::number(place.table < 0 ? -1 : place.row));
  setField(u"CurTableCell"_s, QString::number(place.table < 0 ? -1 : place.cell));
  if (place.table < 0)
    m_pickHint->setText(u"正文取整个页面"_s);
  else if (place.row < 0)
    m_pickHint->setText(u"正文取第 %1 个表格"_s.arg(place.table));
  else
    m_pickHint->setText(u"正文取第 %1 个表格第 %2 行第 %3 个单元格"_s.arg(place.table).arg(place.row).arg(place.cell));
  updateCut();
}

SiteSettings TFrmSitedesk::placeOnForm() const {
  SiteSettings settings;
  settings.CurTable_page = numberOr(m_fields.value(u"CurTable_page"_s)->text(), -1);
  settings.CurTableRow = numberOr(m_fields.value(u"CurTableRow"_s)->text(), -1);
  settings.CurTableCell = numberOr(m_fields.value(u"CurTableCell"_s)->text(), -1);
  return settings;
}

void TFrmSitedesk::onTextSelected(const QString& text) {
  const std::shared_ptr<const HtmlDocument> doc = m_picker->document();
  if (!doc || m_site.isEmpty()) return;
  const SiteSettings settings = placeOnForm();
  const PagePicking::MarkerSuggestion s =
      PagePicking::suggestMarkers(PageRules::selectText(doc.get(), settings).text, text);
  if (s.found) {
    setField(u"beginText"_s, s.beginText);
    setField(u"endText"_s, s.endText);
  }
  m_pickHint->setText(s.problem.isEmpty() ? u"开始标记“%1”，结束标记“%2”"_s.arg(s.beginText, s.endText) : s.problem);
  updateCut();
}

void TFrmSitedesk::updateCut() {
  const std::shared_ptr<const HtmlDocument> doc = m_picker ? m_picker->document() : nullptr;
  if (!doc || !m_pickCut) return;
  const SiteSettings settings = placeOnForm();
  const PageRules::Selection page = PageRules::selectText(doc.get(), settings);
  if (page.text.isEmpty()) {
    m_pickCut->setPlainText(page.found               ? u"这个位置没有文字"_s
                            : page.message.isEmpty() ? u"页面上没有这个表格或单元格"_s
                                                     : page.message);
    return;
  }
  const PageRules::Cut cut = PageRules::cutContent(page.text, m_fields.value(u"beginText"_s)->text().trimmed(),
                                                   m_fields.value(u"endText"_s)->text().trimmed(), m_pickTitle);
  m_pickCut->setHtml(cut.html);
}

void TFrmSitedesk::closeEvent(QCloseEvent* event) {
  if (!isModified()) {
    m_try->stop();
    event->accept();
    return;
  }
  QMessageBox box(QMessageBox::Question, kCaption, u"站点规则已修改，是否保存？"_s,
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
  box.button(QMessageBox::Save)->setText(u"保存"_s);
  box.button(QMessageBox::Discard)->setText(u"不保存"_s);
  box.button(QMessageBox::Cancel)->setText(u"取消"_s);
  box.setDefaultButton(QMessageBox::Save);
  box.setEscapeButton(QMessageBox::Cancel);
  const int answer = box.exec();
  if (answer == QMessageBox::Cancel || (answer == QMessageBox::Save && !save())) {
    event->ignore();
    return;
  }
  m_try->stop();
  event->accept();
}
