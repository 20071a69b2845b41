/*
 * Runs the script editor dialog: the catalog combo lists the catalogs read from the catalog file,
 * and the field combo is refilled from that file whenever the catalog changes. Adding, removing
 * and clearing rules go through the ScriptRuleList member, and the list box is redrawn from its
 * lines. Rules handed in by setStoredRules are shown in a separate list and can be copied into the
 * working list by LoadStoredRulesClick. Accepting emits the working lines and closes the dialog;
 * cancelling clears them and rejects.
 */
#include "mapdesk/uscripteditor.h"
#include "ui_uscripteditor.h"

#include "mapdesk/mapdeskmessages.h"
#include "shared/catalogfile.h"

TfrmSeditor::TfrmSeditor(const QString& catalogFile, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmSeditor>()), m_catalogFile(catalogFile) {
  ui->setupUi(this);
  // Table and field names come from the user's database.
  ui->Label5->setTextFormat(Qt::PlainText);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  ui->ComboBox1->addItems(CatalogFile(m_catalogFile).catalogs());
  // The signal is connected only after addItems, so the first catalog's fields are filled here
  // explicitly.
  fillFields();
  connect(ui->ComboBox1, &QComboBox::currentIndexChanged, this, &TfrmSeditor::fillFields);
  connect(ui->Button1, &QPushButton::clicked, this, &TfrmSeditor::Button1Click);
  connect(ui->Button4, &QPushButton::clicked, this, &TfrmSeditor::Button4Click);
  connect(ui->Button2, &QPushButton::clicked, this, &TfrmSeditor::Button2Click);
  connect(ui->Button3, &QPushButton::clicked, this, &TfrmSeditor::Button3Click);
  connect(ui->LoadStoredRules, &QPushButton::clicked, this, &TfrmSeditor::LoadStoredRulesClick);
  // Starting with no stored rules hides the stored-rule label, list and load button.
  setStoredRules({}, {});
}

TfrmSeditor::~TfrmSeditor() = default;

void TfrmSeditor::fillFields() {
  ui->ComboBox2->clear();
  // A CatalogFile is constructed from the file name on each call.
  ui->ComboBox2->addItems(CatalogFile(m_catalogFile).catalogFields(ui->ComboBox1->currentText()));
}

void TfrmSeditor::setTarget(const QString& target) {
  ui->Label5->setText(target);
}

QString TfrmSeditor::target() const {
  return ui->Label5->text();
}

void TfrmSeditor::setStoredRules(const QString& catalog, const QList<Association::ScriptRule>& rules) {
  m_storedCatalog = catalog;
  m_stored = rules;
  ui->StoredRules->clear();
  for (const Association::ScriptRule& r : rules)
    ui->StoredRules->addItem(ScriptRuleList::ruleLine(catalog, r.catalogField, r.condition, target(), r.assigned));
  const bool any = !rules.isEmpty();
  ui->StoredRulesLabel->setVisible(any);
  ui->StoredRules->setVisible(any);
  ui->LoadStoredRules->setVisible(any);
}

void TfrmSeditor::showLines() {
  ui->ListBox1->clear();
  ui->ListBox1->addItems(m_rules.lines());
}

void TfrmSeditor::Button1Click() {
  const auto result = m_rules.add(ui->ComboBox1->currentText(), ui->ComboBox2->currentText(), ui->Edit1->text(),
                                  ui->Edit2->text(), ui->Label5->text());
  // On any refusal the working list is left as it was and the reason is shown.
  if (result != ScriptRuleList::AddResult::Added) {
    MapdeskMessages::information(this, m_rules.refusalText(result));
    return;
  }
  // Only an added rule gets here, and it is the last of the lines, so one item is appended instead
  // of rebuilding the list box.
  ui->ListBox1->addItem(m_rules.lines().constLast());
}

void TfrmSeditor::Button4Click() {
  const int row = ui->ListBox1->currentRow();
  // Nothing is removed when there is no current row or the current row is not selected.
  if (row < 0 || !ui->ListBox1->currentItem()->isSelected()) return;
  m_rules.removeAt(row);
  showLines();
}

void TfrmSeditor::Button2Click() {
  Q_EMIT linesAccepted(m_rules.lines());
  accept();
}

void TfrmSeditor::Button3Click() {
  m_rules.clear();
  showLines();
  // This is the only place the working rules are cleared.
  reject();
}

void TfrmSeditor::LoadStoredRulesClick() {
  m_rules.load(m_storedCatalog, m_stored, target());
  showLines();
  // The catalog and source field are selected only when the combos contain them; changing the
  // catalog first refills ComboBox2 through the signal, so the field lookup sees that catalog's
  // fields.
  if (const int i = ui->ComboBox1->findText(m_storedCatalog); i >= 0) ui->ComboBox1->setCurrentIndex(i);
  if (const int i = ui->ComboBox2->findText(m_rules.sourceField()); i >= 0) ui->ComboBox2->setCurrentIndex(i);
}
