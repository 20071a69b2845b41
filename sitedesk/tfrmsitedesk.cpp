/*
 * A main window for editing site rules. It shows a tree of catalogs and sites, a form of every
 * site key, and tabs for a dry run and for picking where an article's content lies. The form is
 * the only editor: commitForm() writes its fields to the SiteRulesDraft before adding, renaming,
 * moving, saving, a dry run or a switch of site, and loadForm() refills them from the draft, with
 * m_filling keeping such refills from counting as edits. Suggestions, the picker and the checks
 * fill fields through setField(), so every value passes the same textChanged handler that
 * refreshes previews, selector errors, the title and the cut text. A picked place or pair of
 * markers is then checked on a second article taken from the list page, in two hidden-browser
 * loads tracked by m_checkTicket.
 */
#include "sitedesk/tfrmsitedesk.h"

#include "agent/collection/elementselector.h"
#include "agent/collection/pagerules.h"
#include "agent/collection/sitesettings.h"
#include "platform/hiddenbrowser.h"
#include "platform/pageselector.h"
#include "shared/plainmessagebox.h"
#include "shared/profilefile.h"
#include "sitedesk/contentview.h"
#include "sitedesk/pagepicking.h"
#include "sitedesk/sitekeys.h"

#include <QCheckBox>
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
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kCaption = u"站点规则"_s;

QPushButton* button(QWidget* parent, const QString& name, const QString& text, const QString& tip = {}) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  if (!tip.isEmpty()) b->setToolTip(tip);
  return b;
}

// Falls back to def unless the trimmed text is a whole integer: "" gives def, " 3 " gives 3, "3a"
// gives def.
int numberOr(const QString& text, int def) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? v : def;
}

// These four keys get an error line under their field, kept current by updateSelectorError().
bool isSelectorKey(const QString& key) {
  return key == u"ContentSelector"_s || key == u"RemoveSelector"_s || key == u"TitleSelector"_s ||
         key == u"LinkSelector"_s;
}

// The keys whose values decide the text the picking page shows cut.
bool decidesCut(const QString& key) {
  // The prefix test covers CurTable_page, CurTableRow and CurTableCell together.
  return key.startsWith(u"CurTable"_s) || key == u"beginText"_s || key == u"endText"_s || key == u"ContentSelector"_s ||
         key == u"RemoveSelector"_s || key == u"ContentAuto"_s;
}

// A key's label: marked when a suggestion changed it, and when a site needs it to collect.
QString labelText(const QString& key, bool suggested) {
  const SiteKey* k = SiteKeys::find(key);
  // A suggested key that SiteKeys marks required reads "● key *"; a key SiteKeys does not find
  // just gets no star.
  return (suggested ? u"● "_s : QString()) + key + (k && k->required ? u" *"_s : QString());
}

QString samePage(const QString& address) {
  // Addresses that differ only in their fragment or in "." and ".." segments compare equal, so
  // "a/b/../c#x" matches "a/c".
  return QUrl(address).adjusted(QUrl::RemoveFragment | QUrl::NormalizePathSegments).toString();
}

} // namespace

TFrmSitedesk::TFrmSitedesk(InstallPaths install, QWidget* parent)
    : QMainWindow(parent), m_draft(std::move(install)), m_try(new TryRun(this)), m_suggest(new SuggestRun(this)),
      m_checkBrowser(new HiddenBrowser(this)) {
  setObjectName(u"FrmSitedesk"_s);
  // The same program serves both the dry run and the rule suggestion.
  m_tryProgram = m_draft.install().binDir() + u"/vornctl"_s;
  // A failed open only warns; the window is still built.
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
  // The tabs are built before the form because the form's change handlers reach m_picker and the
  // dry-run buttons, and the first fillTree() below needs all three parts in place.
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
  // Sizes are set after resize() so the three panes start in that proportion of the window's
  // width.
  split->setSizes({200, 440, 640});

  connect(m_tree, &QTreeWidget::currentItemChanged, this, &TFrmSitedesk::onCurrentNodeChanged);
  connect(add, &QPushButton::clicked, this, &TFrmSitedesk::addSite);
  connect(rename, &QPushButton::clicked, this, &TFrmSitedesk::renameSite);
  connect(remove, &QPushButton::clicked, this, &TFrmSitedesk::removeSite);
  // Each button moves the selected site one place; moveSite() ignores a step past either end.
  connect(up, &QPushButton::clicked, this, [this] { moveSite(-1); });
  connect(down, &QPushButton::clicked, this, [this] { moveSite(1); });
  connect(saveButton, &QPushButton::clicked, this, &TFrmSitedesk::save);
  connect(m_try, &TryRun::finished, this, &TFrmSitedesk::showReport);
  // A failed or stopped dry run gives Try back and takes Stop away, as a finished one does in
  // showReport().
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
  connect(m_suggest, &SuggestRun::listRead, this,
          [this](const QString& article) { m_suggestSummary->setText(u"正在读取文章页 %1……"_s.arg(article)); });
  connect(m_suggest, &SuggestRun::finished, this, &TFrmSitedesk::onSuggested);
  connect(m_suggest, &SuggestRun::failed, this, [this](const QString& message) {
    m_suggestSummary->setText(message);
    // The button comes back only if a site is still selected, since loadForm() may have cleared it
    // while the command ran.
    m_suggestButton->setEnabled(!m_site.isEmpty());
  });
  connect(m_suggest, &SuggestRun::stopped, this, [this] { m_suggestButton->setEnabled(!m_site.isEmpty()); });
  // Every page load of the hidden browser arrives here; onCheckPage() drops those whose ticket is
  // not the one it waits for.
  connect(m_checkBrowser, &HiddenBrowser::PageLoaded, this,
          [this](quint64 ticket, std::shared_ptr<const HtmlDocument> document, const QString&) {
            onCheckPage(ticket, document);
          });
  // No catalog or site is named, so nothing is selected and loadForm() leaves the fields disabled.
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
  auto* suggestBar = new QHBoxLayout;
  m_suggestButton = button(box, u"BtnSuggest"_s, u"建议规则"_s,
                           u"读取列表页和它的第一篇文章，据此填写 accordantText、LinkSelector 和正文规则；"
                           u"保存之前不写入文件"_s);
  m_undoSuggestButton = button(box, u"BtnUndoSuggest"_s, u"撤销建议"_s, u"把建议改动的各项恢复为原来的值"_s);
  m_undoSuggestButton->setEnabled(false);
  suggestBar->addWidget(m_suggestButton);
  suggestBar->addWidget(m_undoSuggestButton);
  suggestBar->addStretch(1);
  outer->addLayout(suggestBar);
  m_suggestSummary = new QLabel(box);
  m_suggestSummary->setObjectName(u"SuggestSummary"_s);
  // It repeats what the site's pages and the command said.
  m_suggestSummary->setTextFormat(Qt::PlainText);
  m_suggestSummary->setWordWrap(true);
  m_suggestSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
  outer->addWidget(m_suggestSummary);
  connect(m_suggestButton, &QPushButton::clicked, this, &TFrmSitedesk::suggestRules);
  connect(m_undoSuggestButton, &QPushButton::clicked, this, &TFrmSitedesk::undoSuggestion);
  auto* form = new QFormLayout;
  const ProfileFile script(m_draft.install().configuration(u"script.ini"_s));
  for (const SiteKey& key : SiteKeys::all()) {
    auto* edit = new QLineEdit(box);
    edit->setObjectName(key.name);
    // A required key has no default worth showing: the site collects nothing without it.
    edit->setPlaceholderText(key.required                 ? u"必填"_s
                             : key.defaultValue.isEmpty() ? u"默认：空"_s
                                                          : u"默认：%1"_s.arg(key.defaultValue));
    edit->setToolTip(key.meaning);
    auto* label = new QLabel(labelText(key.name, false), box);
    label->setToolTip(key.meaning);
    // For a switch key, the line edit stays hidden and keeps the value as written, while the check
    // box mirrors it: only a value reading as 1 shows as checked ("01" does, "2" does not).
    if (key.checkBox) {
      // The field keeps the value as written; the check box shows and sets it.
      edit->setObjectName(key.name + u"Value"_s);
      edit->hide();
      auto* check = new QCheckBox(u"开启"_s, box);
      check->setObjectName(key.name);
      check->setToolTip(key.meaning);
      form->addRow(label, check);
      m_checkBoxes.insert(key.name, check);
      // Without the blocker, syncing the box from the field would fire toggled and write the field
      // back, turning an empty value into "0" when the key is written.
      connect(edit, &QLineEdit::textChanged, check, [check](const QString& text) {
        const QSignalBlocker quiet(check);
        check->setChecked(numberOr(text.trimmed(), 0) == 1);
      });
      // Presence is read from the draft, not from the field, so unchecking a key that the draft
      // never wrote gives an empty field and leaves it unwritten.
      connect(check, &QCheckBox::toggled, this, [this, edit, name = key.name](bool on) {
        bool present = false;
        if (!m_site.isEmpty()) m_draft.value(m_site, name, &present);
        // Off is the default: a key never written stays unwritten.
        edit->setText(on ? u"1"_s : present ? u"0"_s : QString());
      });
    } else {
      form->addRow(label, edit);
    }
    m_fields.insert(key.name, edit);
    m_labels.insert(key.name, label);
    if (isSelectorKey(key.name)) {
      auto* error = new QLabel(box);
      error->setObjectName(key.name + u"Error"_s);
      error->setTextFormat(Qt::PlainText);
      error->setWordWrap(true);
      error->setStyleSheet(u"color: #c00000"_s);
      error->hide();
      form->addRow(error);
      m_selectorErrors.insert(key.name, error);
    }
    // Keys that accept placeholders get a preview line, which shows only while the value holds a
    // "{".
    if (key.placeholders) {
      auto* preview = new QLabel(box);
      preview->setObjectName(key.name + u"Preview"_s);
      preview->setTextFormat(Qt::PlainText);
      preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
      preview->setWordWrap(true);
      form->addRow(preview);
      m_previews.insert(key.name, preview);
    }
    // The preview and the selector error follow every change, refills included. The title and the
    // cut are skipped while m_filling is set, so a reload does not recompute the cut once per key.
    connect(edit, &QLineEdit::textChanged, this, [this, name = key.name] {
      updatePreview(name);
      updateSelectorError(name);
      if (m_filling) return;
      updateTitle();
      if (decidesCut(name)) updateCut();
    });
  }
  outer->addLayout(form);
  auto* legend = new QLabel(u"* 为必填项：为空时该站点采集不到信息"_s, box);
  legend->setObjectName(u"RequiredLegend"_s);
  outer->addWidget(legend);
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
  m_links->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  m_links->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_links->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_links->verticalHeader()->hide();
  // Addresses of one site differ at their ends: what is cut goes from the middle, and the
  // tool tip holds the whole address.
  m_links->setTextElideMode(Qt::ElideMiddle);
  m_links->setWordWrap(false);
  // One line a row, so a list page's dozens of links show many at a time, and room for a
  // dozen rows at the least.
  m_links->verticalHeader()->setDefaultSectionSize(m_links->fontMetrics().height() + 8);
  m_links->setMinimumHeight(m_links->horizontalHeader()->sizeHint().height() +
                            12 * m_links->verticalHeader()->defaultSectionSize() + 2 * m_links->frameWidth());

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
  split->setObjectName(u"TrySplit"_s);
  split->addWidget(m_links);
  split->addWidget(lower);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 1);
  split->setChildrenCollapsible(false);
  split->setHandleWidth(6);
  layout->addWidget(split, 1);

  connect(m_tryButton, &QPushButton::clicked, this, &TFrmSitedesk::tryCurrentSite);
  connect(m_stopButton, &QPushButton::clicked, this, &TFrmSitedesk::stopTry);
  connect(m_articles, &QListWidget::currentRowChanged, this, &TFrmSitedesk::showArticle);
  // Picking needs a selected article; the bounds check keeps a row of the list from indexing past
  // the tried articles.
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
  m_pickHint = new QLabel(
      u"单击正文所在的单元格，或按“选择此区域”后单击正文所在的区域；选中一段正文可得出开始与结束标记"_s, pane);
  m_pickHint->setObjectName(u"PickHint"_s);
  m_pickHint->setTextFormat(Qt::PlainText);
  m_pickHint->setWordWrap(true);
  m_pickCut = new ContentView(pane);
  m_pickCut->setObjectName(u"PickCut"_s);
  m_pickCut->setToolTip(u"按现在的设置截取的正文；在这里选中一段文字，同样得出开始与结束标记"_s);
  // A selection made in the cut text picks markers as one made in the page does.
  m_pickCut->viewport()->installEventFilter(this);
  auto* split = new QSplitter(Qt::Vertical, pane);
  split->setObjectName(u"PickSplit"_s);
  split->addWidget(m_picker);
  split->addWidget(m_pickCut);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  split->setChildrenCollapsible(false);
  split->setHandleWidth(6);
  split->setStyleSheet(QStringLiteral("QSplitter#PickSplit::handle { background: palette(mid); }"));
  split->setSizes({520, 180});
  layout->addWidget(split, 1);
  layout->addWidget(m_pickHint);
  connect(m_picker, &PagePicker::placePicked, this, &TFrmSitedesk::onPlacePicked);
  connect(m_picker, &PagePicker::textSelected, this, &TFrmSitedesk::onTextSelected);
  // A new page voids any check still pending (ticket 0) and the old hints, then shows this page
  // cut by the current fields.
  connect(m_picker, &PagePicker::pageLoaded, this, [this] {
    m_checkTicket = 0;
    m_regionHint.clear();
    m_checkHint.clear();
    updateCut();
  });
  connect(m_picker, &PagePicker::regionPicked, this, &TFrmSitedesk::onRegionPicked);
  return pane;
}

// Rebuilds the tree from the draft. m_filling keeps clear() and setCurrentItem() from reaching
// onCurrentNodeChanged, which would commit the form onto the wrong site. The catalog node becomes
// current when no site is named, and the leaf when both names match. m_site is set only if that
// leaf was found, so a site the draft no longer lists leaves none selected.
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

// Returns false when the catalog or site is not in the tree. Otherwise it returns whether
// onCurrentNodeChanged made the site current; while m_filling is set it does not.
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
  // m_site still names the site being left, so its edits go into the draft first; a refused commit
  // is shown, but the switch goes on.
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
  // A suggestion belongs to the site it was made for.
  m_suggest->stop();
  clearSuggestion();
  m_suggestSummary->clear();
  m_filling = true;
  for (const SiteKey& key : SiteKeys::all()) {
    QLineEdit* edit = m_fields.value(key.name);
    edit->setText(m_site.isEmpty() ? QString() : m_draft.value(m_site, key.name));
    edit->setEnabled(!m_site.isEmpty());
    if (QCheckBox* check = m_checkBoxes.value(key.name)) check->setEnabled(!m_site.isEmpty());
    updatePreview(key.name);
  }
  m_filling = false;
  m_formTitle->setText(m_site.isEmpty() ? u"请选择一个站点"_s : u"站点：%1（目录 %2）"_s.arg(m_site, m_catalog));
  // Try stays off while a dry run runs, even on a newly selected site.
  m_tryButton->setEnabled(!m_site.isEmpty() && !m_try->isRunning());
  m_suggestButton->setEnabled(!m_site.isEmpty());
  updateTitle();
}

// For a written key, the trimmed field is compared with the stored value: stored "3" with field "
// 3 " gives no change, field "4" gives (key, "4"). For an unwritten key, any non-empty field
// counts, so an empty field keeps the default unwritten.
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
  // An empty change list is passed on as well; on refusal the warning is shown and false tells the
  // caller to abort.
  if (m_draft.setValues(m_site, formChanges())) return true;
  return refuse(m_draft.lastError());
}

bool TFrmSitedesk::isModified() const {
  // Edits still on screen count too, so the title's star appears before anything is committed.
  return m_draft.isModified() || !formChanges().isEmpty();
}

void TFrmSitedesk::updateTitle() {
  setWindowTitle(kCaption + (isModified() ? u" *"_s : QString()));
}

void TFrmSitedesk::updatePreview(const QString& key) {
  QLabel* preview = m_previews.value(key);
  if (!preview) return;
  const QString text = m_fields.value(key)->text().trimmed();
  // The preview shows only when the value holds a "{"; it is resolved with script.ini for today's
  // date.
  const bool shown = text.contains(u'{');
  preview->setVisible(shown);
  if (!shown) {
    preview->clear();
    return;
  }
  const ProfileFile script(m_draft.install().configuration(u"script.ini"_s));
  preview->setText(u"今天：%1"_s.arg(SiteRules::resolvePlaceholders(text, script, QDate::currentDate())));
}

// Returns false so callers can return it directly.
bool TFrmSitedesk::refuse(const QString& text) {
  PlainText::warning(this, kCaption, text);
  return false;
}

void TFrmSitedesk::addSite() {
  const QString catalog = currentCatalog();
  // m_catalog is also set when a site is selected, so adding works from either a catalog or one of
  // its sites.
  if (catalog.isEmpty()) {
    refuse(u"请先选择一个目录"_s);
    return;
  }
  // Pending edits are committed first, since fillTree() reloads the form from the draft and would
  // drop them.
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
  // Held in a local because fillTree() assigns m_catalog and m_site.
  const QString catalog = m_catalog;
  if (!m_draft.renameSite(catalog, m_site, name)) {
    refuse(m_draft.lastError());
    return;
  }
  fillTree(catalog, name);
}

// No commit here: the removed site's pending edits go with it. Afterwards only the catalog node is
// selected.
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
  // A step past either end leaves the order as it is: the first site with step -1 gives -1 and
  // returns.
  const int to = int(m_draft.sites(catalog).indexOf(site)) + step;
  if (to < 0 || to >= m_draft.sites(catalog).size()) return;
  if (!m_draft.moveSite(catalog, site, to)) {
    refuse(m_draft.lastError());
    return;
  }
  fillTree(catalog, site);
}

bool TFrmSitedesk::save() {
  // Commits first so the fields on screen are saved, and keeps the selection so it can be restored
  // after the draft starts afresh from the saved file.
  if (!commitForm()) return false;
  const QString catalog = m_catalog;
  const QString site = m_site;
  if (!m_draft.save()) return refuse(u"保存失败：%1"_s.arg(m_draft.lastError()));
  fillTree(catalog, site);
  return true;
}

void TFrmSitedesk::tryCurrentSite() {
  // The dry run reads the draft's working file, so the form is committed first; a refused commit
  // means no run.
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

// The article's title is kept only when the selected row is that article; updateCut() passes it to
// cutContent. Tab 1 is the picking pane.
void TFrmSitedesk::pickInArticle(const QString& url) {
  const int row = m_articles->currentRow();
  m_pickTitle = row >= 0 && row < m_tried.articles.size() && m_tried.articles[row].url == url
                    ? m_tried.articles[row].title
                    : QString();
  m_tabs->setCurrentIndex(1);
  // A site whose pages its scripts make is picked on the rendered page.
  m_picker->setRenderScripts(formSettings().RenderScripts == 1);
  m_picker->load(url);
}

void TFrmSitedesk::setField(const QString& key, const QString& value) {
  if (QLineEdit* edit = m_fields.value(key)) edit->setText(value);
}

// A negative table means the whole page, so row and cell are forced to -1. A place of table 2, row
// 1, cell 0 writes CurTable_page "2", CurTableRow "1", CurTableCell "0" and an empty
// ContentSelector.
void TFrmSitedesk::onPlacePicked(const PagePicker::Place& place) {
  if (m_site.isEmpty()) return;
  // A selector would win over the table rules picked.
  setField(u"ContentSelector"_s, QString());
  setField(u"CurTable_page"_s, QString::number(place.table));
  setField(u"CurTableRow"_s, QString::number(place.table < 0 ? -1 : place.row));
  setField(u"CurTableCell"_s, QString::number(place.table < 0 ? -1 : place.cell));
  if (place.table < 0)
    m_pickHint->setText(u"正文取整个页面"_s);
  else if (place.row < 0)
    m_pickHint->setText(u"正文取第 %1 个表格"_s.arg(place.table));
  else
    m_pickHint->setText(u"正文取第 %1 个表格第 %2 行第 %3 个单元格"_s.arg(place.table).arg(place.row).arg(place.cell));
  // The fields' handlers already redo the cut when a value changes; this call covers a pick that
  // changed no field.
  updateCut();
}

// Settings are built from the fields, not from the draft, so picking, checks and suggestions use
// values not yet committed. Placeholders are resolved, with today's date, only in url,
// accordantText and accordantImage; table numbers default to -1 and the two switches to 0.
SiteSettings TFrmSitedesk::formSettings() const {
  auto text = [this](const char* key) { return m_fields.value(QString::fromLatin1(key))->text().trimmed(); };
  const ProfileFile script(m_draft.install().configuration(u"script.ini"_s));
  const QDate today = QDate::currentDate();
  SiteSettings settings;
  settings.name = m_site;
  settings.url = SiteRules::resolvePlaceholders(text("url"), script, today);
  settings.accordantText = SiteRules::resolvePlaceholders(text("accordantText"), script, today);
  settings.accordantImage = SiteRules::resolvePlaceholders(text("accordantImage"), script, today);
  settings.Keywords = text("Keywords");
  settings.KeywordsText = text("KeywordsText");
  settings.CurTable_page = numberOr(text("CurTable_page"), -1);
  settings.CurTableRow = numberOr(text("CurTableRow"), -1);
  settings.CurTableCell = numberOr(text("CurTableCell"), -1);
  settings.beginText = text("beginText");
  settings.endText = text("endText");
  settings.ContentSelector = text("ContentSelector");
  settings.RemoveSelector = text("RemoveSelector");
  settings.TitleSelector = text("TitleSelector");
  settings.LinkSelector = text("LinkSelector");
  settings.ContentAuto = numberOr(text("ContentAuto"), 0);
  settings.RenderScripts = numberOr(text("RenderScripts"), 0);
  return settings;
}

// The markers are derived from the text the current rules select, not from the whole page, and any
// check still pending is voided. The selection and that text are kept so checkMarkers() can redo
// the derivation against a second article.
void TFrmSitedesk::onTextSelected(const QString& text) {
  const std::shared_ptr<const HtmlDocument> doc = m_picker->document();
  if (!doc || m_site.isEmpty() || text.trimmed().isEmpty()) return;
  m_checkTicket = 0;
  m_checkHint.clear();
  const SiteSettings settings = formSettings();
  const QString pageText = PageRules::selectText(doc.get(), settings).text;
  const PagePicking::MarkerSuggestion s = PagePicking::suggestMarkers(pageText, text);
  if (s.found) {
    setField(u"beginText"_s, s.beginText);
    setField(u"endText"_s, s.endText);
  }
  m_regionHint = s.problem.isEmpty() ? u"开始标记“%1”，结束标记“%2”"_s.arg(s.beginText, s.endText) : s.problem;
  // Digits in a marker trigger a warning that it may not recur on other articles.
  const auto digits = [](const QString& t) {
    return std::any_of(t.begin(), t.end(), [](QChar c) { return c.isDigit(); });
  };
  if (digits(s.beginText) || digits(s.endText))
    m_regionHint += u"；标记中有数字，可能是日期或编号，别的文章上多半没有"_s;
  // Markers of one article may be words of that article alone: they are tried on another.
  if (s.found) {
    m_checkingMarkers = true;
    m_markerSelection = text;
    m_markerPageText = pageText;
    startCheck();
  }
  showRegionHint();
  updateCut();
}

// The suggestion is made again with the other article's text. The fields change only when markers
// are found, and the hint names whichever marker does not hold there.
void TFrmSitedesk::checkMarkers(const std::shared_ptr<const HtmlDocument>& other) {
  const QString otherText = PageRules::selectText(other.get(), formSettings()).text;
  const QString address = other->url();
  if (otherText.isEmpty()) {
    m_checkHint = u"另一篇文章 %1 的所选位置没有文字，标记未能验证"_s.arg(address);
    return;
  }
  const PagePicking::MarkerSuggestion s = PagePicking::suggestMarkers(m_markerPageText, m_markerSelection, &otherText);
  if (!s.found) return;
  setField(u"beginText"_s, s.beginText);
  setField(u"endText"_s, s.endText);
  m_regionHint = s.problem.isEmpty() ? u"开始标记“%1”，结束标记“%2”"_s.arg(s.beginText, s.endText) : s.problem;
  if (s.beginStable && s.endStable) {
    m_checkHint = u"这两个标记在另一篇文章 %1 上同样适用"_s.arg(address);
    return;
  }
  QStringList unstable;
  if (!s.beginStable) unstable << u"开始标记"_s;
  if (!s.endStable) unstable << u"结束标记"_s;
  m_checkHint = u"注意：没有在每篇文章上都适用的%1：在另一篇文章 %2 上找不到它（它可能是本篇自己的文字，"
                u"如日期或下一段的开头）。请另选一段紧挨着固定文字的正文，或改用“选择此区域”"_s.arg(
                    unstable.join(u"和"_s), address);
}

void TFrmSitedesk::updateCut() {
  const std::shared_ptr<const HtmlDocument> doc = m_picker ? m_picker->document() : nullptr;
  if (!doc || !m_pickCut) return;
  const SiteSettings settings = formSettings();
  const PageRules::Selection page = PageRules::selectText(doc.get(), settings);
  // An empty selection gives one of three texts: the place was found but holds no text; the rules
  // gave no message, so the table or cell is missing; or the rules' own message.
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

void TFrmSitedesk::suggestRules() {
  if (m_site.isEmpty() || m_suggest->isRunning()) return;
  // The list address is taken with its placeholders resolved; without it the command is not
  // started.
  const QString url = formSettings().url;
  if (url.isEmpty()) {
    m_suggestSummary->setText(u"请先填写列表页的网址（url），建议规则从列表页读起"_s);
    return;
  }
  m_suggestButton->setEnabled(false);
  m_suggestSummary->setText(u"正在读取列表页 %1……"_s.arg(url));
  m_suggest->start({m_tryProgram, url});
}

void TFrmSitedesk::onSuggested(const RuleProposal& proposal) {
  m_suggestButton->setEnabled(!m_site.isEmpty());
  // The previous undo list is dropped first. Only keys whose trimmed field differs from the
  // proposal change, and each one's untrimmed text is saved for undo, so a field "a " with a
  // proposal "a" is left alone.
  clearSuggestion();
  QStringList changed;
  for (const auto& [key, value] : proposal.values()) {
    const QString before = m_fields.value(key)->text();
    if (before.trimmed() == value) continue;
    m_beforeSuggestion.append({key, before});
    m_suggested.insert(key);
    setField(key, value);
    restyle(key);
    changed << key;
  }
  m_undoSuggestButton->setEnabled(!m_beforeSuggestion.isEmpty());
  QStringList lines;
  if (changed.isEmpty())
    lines << u"建议的规则与表单上的相同，没有改动"_s;
  else
    lines << u"建议规则改了 %1 项（已标出）：%2"_s.arg(changed.size()).arg(changed.join(u"、"_s));
  if (!proposal.articleProblem.isEmpty())
    lines << u"文章页 %1：%2；只建议了列表页的规则"_s.arg(proposal.articleUrl, proposal.articleProblem);
  else if (!proposal.article.how.isEmpty())
    lines << u"正文规则取自文章页 %1（%2）"_s.arg(proposal.articleUrl, proposal.article.how);
  if (!changed.isEmpty()) lines << u"按“试采”查看效果，按“保存”才写入文件；“撤销建议”恢复原值"_s;
  m_suggestSummary->setText(lines.join(u'\n'));
  updateTitle();
}

void TFrmSitedesk::undoSuggestion() {
  // Copied first because clearSuggestion() empties the list; the marks come off before the old
  // values go back.
  const QList<std::pair<QString, QString>> before = m_beforeSuggestion;
  clearSuggestion();
  for (const auto& [key, value] : before)
    setField(key, value);
  m_suggestSummary->setText(u"已撤销建议，%1 项恢复为原来的值"_s.arg(before.size()));
  updateTitle();
}

void TFrmSitedesk::clearSuggestion() {
  m_beforeSuggestion.clear();
  // Copied and cleared before restyling, so restyle() sees each key as no longer suggested.
  const QSet<QString> marked = m_suggested;
  m_suggested.clear();
  for (const QString& key : marked)
    restyle(key);
  m_undoSuggestButton->setEnabled(false);
}

void TFrmSitedesk::updateSelectorError(const QString& key) {
  QLabel* label = m_selectorErrors.value(key);
  if (!label) return;
  // Settings holding only this key's selector are built so the error list concerns this field
  // alone; only its first error is shown.
  SiteSettings one;
  const QString text = m_fields.value(key)->text();
  if (key == u"ContentSelector"_s) one.ContentSelector = text;
  if (key == u"RemoveSelector"_s) one.RemoveSelector = text;
  if (key == u"TitleSelector"_s) one.TitleSelector = text;
  if (key == u"LinkSelector"_s) one.LinkSelector = text;
  const QString error = PageRules::selectorErrors(one).value(0);
  label->setText(error.isEmpty() ? QString() : u"选择器无效：%1"_s.arg(error));
  label->setVisible(!error.isEmpty());
  // m_invalid is what restyle() reads to draw the red border.
  if (error.isEmpty())
    m_invalid.remove(key);
  else
    m_invalid.insert(key);
  restyle(key);
}

void TFrmSitedesk::restyle(const QString& key) {
  QLineEdit* edit = m_fields.value(key);
  QLabel* label = m_labels.value(key);
  if (!edit || !label) return;
  const bool suggested = m_suggested.contains(key);
  edit->setProperty("suggested", suggested);
  QStringList style;
  if (suggested) style << u"background: #fff2b8"_s;
  if (m_invalid.contains(key)) style << u"border: 1px solid #c00000"_s;
  // The suggestion background and the invalid border share one style sheet, so restyling for
  // either keeps the other.
  edit->setStyleSheet(style.isEmpty() ? QString() : u"QLineEdit { %1 }"_s.arg(style.join(u"; "_s)));
  label->setStyleSheet(suggested ? u"font-weight: bold"_s : QString());
  label->setText(labelText(key, suggested));
}

void TFrmSitedesk::onRegionPicked(const HtmlElement& element) {
  const std::shared_ptr<const HtmlDocument> doc = m_picker->document();
  if (!doc || m_site.isEmpty() || element.isNull()) return;
  m_checkTicket = 0;
  m_checkHint.clear();
  // The selector must pick only this element on this page; when none can be written, nothing is
  // set and the hint asks for the enclosing element.
  const QString selector = ElementSelector::selectorFor(*doc, element);
  if (selector.isEmpty()) {
    m_regionHint = u"无法为这个区域写出只选中它的选择器，请选择它的上一级"_s;
    showRegionHint();
    return;
  }
  setField(u"ContentSelector"_s, selector);
  m_regionHint = u"ContentSelector 设为 %1，在本页上只选中所选的区域"_s.arg(selector);
  m_checkSelector = selector;
  m_checkingMarkers = false;
  startCheck();
  showRegionHint();
}

// Checking starts from the list page. The new ticket replaces any pending one, so a late answer to
// an earlier load is ignored.
void TFrmSitedesk::startCheck() {
  const SiteSettings settings = formSettings();
  if (settings.url.isEmpty()) {
    m_checkHint = u"没有列表页网址，无法在另一篇文章上验证"_s;
    return;
  }
  m_checkHint = u"正在另一篇文章上验证……"_s;
  m_checkingList = true;
  m_checkBrowser->setRenderScripts(settings.RenderScripts == 1);
  m_checkTicket = m_checkBrowser->Load(settings.url);
}

void TFrmSitedesk::onCheckPage(quint64 ticket, const std::shared_ptr<const HtmlDocument>& document) {
  // Ticket 0 means no check is pending. The first stage reads the list page, and the second stage
  // reads the other article.
  if (ticket != m_checkTicket || m_checkTicket == 0) return;
  m_checkTicket = 0;
  if (m_checkingList) {
    m_checkingList = false;
    if (!document || document->isEmpty()) {
      m_checkHint = u"列表页读取失败，无法在另一篇文章上验证"_s;
      showRegionHint();
      return;
    }
    // The articles a run would take from the list page, other than the one shown.
    const SiteSettings settings = formSettings();
    // The other article is the first link a run would take whose page differs from the one in the
    // picker.
    const QString shown = samePage(m_picker->address());
    QString other;
    for (const PageRules::JudgedLink& link :
         PageRules::judgeLinks(PageRules::listLinks(*document, settings), settings, QString()))
      if (link.verdict == PageRules::LinkVerdict::Taken && samePage(link.url) != shown) {
        other = link.url;
        break;
      }
    if (other.isEmpty()) {
      m_checkHint = u"列表页上没有另一篇文章，未能验证"_s;
      showRegionHint();
      return;
    }
    m_checkHint = u"正在另一篇文章 %1 上验证……"_s.arg(other);
    m_checkTicket = m_checkBrowser->Load(other);
    showRegionHint();
    return;
  }
  const QString address = document ? document->url() : QString();
  if (!document || document->isEmpty()) {
    m_checkHint = u"另一篇文章 %1 读取失败：%2"_s.arg(address, document ? document->failure() : QString());
  } else if (m_checkingMarkers) {
    checkMarkers(document);
  } else {
    // Otherwise a selector was picked, and exactly one match on the other article confirms it.
    const int matched = int(PageSelector::parse(m_checkSelector).select(*document).size());
    if (matched == 1)
      m_checkHint = u"在另一篇文章 %1 上同样只选中一个区域"_s.arg(address);
    else if (matched == 0)
      m_checkHint = u"注意：在另一篇文章 %1 上这个选择器什么也选不中，那里会取不到正文"_s.arg(address);
    else
      m_checkHint = u"注意：在另一篇文章 %1 上这个选择器选中 %2 个区域，而不是一个"_s.arg(address).arg(matched);
  }
  showRegionHint();
}

void TFrmSitedesk::showRegionHint() {
  // The check's hint, when there is one, goes on a second line under the pick's own.
  m_pickHint->setText(m_checkHint.isEmpty() ? m_regionHint : m_regionHint + u'\n' + m_checkHint);
}

bool TFrmSitedesk::eventFilter(QObject* watched, QEvent* event) {
  if (m_pickCut && watched == m_pickCut->viewport() && event->type() == QEvent::MouseButtonRelease) {
    // Once the view has taken the release: the markers it sets show a new cut in that view.
    QTimer::singleShot(0, this, [this] {
      const QString selected = m_pickCut->textCursor().selectedText();
      if (!selected.trimmed().isEmpty()) onTextSelected(selected);
    });
  }
  return QMainWindow::eventFilter(watched, event);
}

void TFrmSitedesk::closeEvent(QCloseEvent* event) {
  // With nothing changed, the window closes at once. Cancel, or a save that fails, keeps it open.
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
