/*
 * Drives the association dialog of one target field. setTarget records the association file, table
 * and field, reads the field's stored choice through AssociationEditor and hands it to showChoice,
 * which checks one of three radio buttons and fills the combo boxes and edits; choiceChanged then
 * enables only the controls of the checked button. choice() reads the controls back, and
 * SaveAssociation writes that choice together with the script editor's rules. The script editor is
 * loaded and shown by SpeedButton1Click and returns accepted lines through its linesAccepted
 * signal. setTarget has to run before any save, because the file, table and field it sets are
 * where the save writes.
 */
#include "mapdesk/usetvalues.h"
#include "ui_usetvalues.h"

#include "mapdesk/mapdeskmessages.h"
#include "mapdesk/uscripteditor.h"
#include "shared/catalogfile.h"

// The catalog list is read once here; fillFields runs by hand before the index-changed connection
// exists, so the field list matches the first catalog even though no slot saw addItems change the
// index.
TfrmSetValues::TfrmSetValues(const QString& catalogFile, TfrmSeditor* editor, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmSetValues>()), m_editor(editor), m_catalogFile(catalogFile) {
  ui->setupUi(this);
  // Table and field names come from the user's database.
  ui->Label6->setTextFormat(Qt::PlainText);
  ui->ComboBoxEx3->addItems(
      {QStringLiteral("自动"), QStringLiteral("字符型"), QStringLiteral("数字型"), QStringLiteral("日期型")});
  ui->ComboBox1->addItems(CatalogFile(m_catalogFile).catalogs());
  fillFields();
  connect(ui->ComboBox1, &QComboBox::currentIndexChanged, this, &TfrmSetValues::fillFields);
  for (QRadioButton* b : {ui->RadioButton1, ui->RadioButton2, ui->RadioButton7})
    connect(b, &QRadioButton::toggled, this, &TfrmSetValues::choiceChanged);
  // Run once so the enabled state matches whichever button the form starts with.
  choiceChanged();
  connect(ui->SpeedButton1, &QPushButton::clicked, this, &TfrmSetValues::SpeedButton1Click);
  connect(ui->Button1, &QPushButton::clicked, this, &TfrmSetValues::Button1Click);
  connect(ui->Button2, &QPushButton::clicked, this, &TfrmSetValues::Button2Click);
  connect(ui->Button3, &QPushButton::clicked, this, &TfrmSetValues::Button3Click);
  // The current script text and the accepted lines go to ScriptRuleList::appendLines, and its
  // result replaces the edit's text.
  connect(m_editor, &TfrmSeditor::linesAccepted, this, [this](const QStringList& lines) {
    ui->Edit2->setText(ScriptRuleList::appendLines(ui->Edit2->text(), lines));
  });
}

TfrmSetValues::~TfrmSetValues() = default;

// Reopens the catalog file on every call and lists the fields of whatever catalog ComboBox1 shows
// at that moment.
void TfrmSetValues::fillFields() {
  ui->ComboBox2->clear();
  ui->ComboBox2->addItems(CatalogFile(m_catalogFile).catalogFields(ui->ComboBox1->currentText()));
}

// When no button is checked, as for a field without a stored choice, all three flags are false and
// every input control stays disabled until the user picks one.
void TfrmSetValues::choiceChanged() {
  const bool category = ui->RadioButton1->isChecked();
  const bool constant = ui->RadioButton2->isChecked();
  const bool script = ui->RadioButton7->isChecked();
  ui->ComboBox1->setEnabled(category);
  ui->ComboBox2->setEnabled(category);
  ui->ComboBoxEx3->setEnabled(constant);
  ui->Edit1->setEnabled(constant);
  ui->Edit2->setEnabled(script);
  ui->SpeedButton1->setEnabled(script);
}

// Label6 shows the target as table.field, for example roads plus NAME gives roads.NAME, and
// target() returns exactly that text.
void TfrmSetValues::setTarget(const QString& associationFile, const QString& table, const QString& field) {
  m_file = associationFile;
  m_table = table;
  m_field = field;
  ui->Label6->setText(table + u'.' + field);
  showChoice(AssociationEditor(m_file).storedChoice(table, field));
}

void TfrmSetValues::showChoice(const std::optional<AssociationEditor::Choice>& choice) {
  using Kind = AssociationEditor::Choice::Kind;
  // Category is only a placeholder when there is no choice; each later use of kind also tests
  // choice itself.
  const Kind kind = choice ? choice->kind : Kind::Category;
  // Without a choice no button is checked: the buttons leave their group's rule for a moment.
  for (QRadioButton* b : {ui->RadioButton1, ui->RadioButton2, ui->RadioButton7}) {
    // Qt ignores unchecking the checked button of an auto-exclusive group, so exclusivity is
    // turned off before clearing all three.
    b->setAutoExclusive(false);
    b->setChecked(false);
  }
  if (choice) {
    QRadioButton* button = kind == Kind::Constant ? ui->RadioButton2
                           : kind == Kind::Script ? ui->RadioButton7
                                                  : ui->RadioButton1;
    button->setChecked(true);
  }
  for (QRadioButton* b : {ui->RadioButton1, ui->RadioButton2, ui->RadioButton7})
    b->setAutoExclusive(true);
  // Called directly because toggled fires only for buttons whose state changed; with no stored
  // choice and nothing checked before, no slot would run.
  choiceChanged();

  const bool category = choice && kind == Kind::Category;
  // A catalog no longer in Catalog.ini is shown as stored, so that saving again keeps it.
  if (category && ui->ComboBox1->findText(choice->catalog) < 0) ui->ComboBox1->addItem(choice->catalog);
  // Any non-category choice sets index -1, leaving the catalog blank, so switching to category
  // later requires picking one.
  ui->ComboBox1->setCurrentIndex(category ? ui->ComboBox1->findText(choice->catalog) : -1);
  // Needed before the stored field is looked up, because ComboBox2 must already hold this
  // catalog's fields; setCurrentIndex alone emits nothing when the index is unchanged.
  fillFields();
  // As for the catalog, a stored field missing from the catalog's list is appended so a second
  // save keeps it.
  if (category && ui->ComboBox2->findText(choice->catalogField) < 0) ui->ComboBox2->addItem(choice->catalogField);
  ui->ComboBox2->setCurrentIndex(category ? ui->ComboBox2->findText(choice->catalogField) : -1);
  ui->Edit1->setText(choice && kind == Kind::Constant ? choice->constant : QString());
  ui->Edit2->setText(choice && kind == Kind::Script ? choice->script : QString());
}

QString TfrmSetValues::target() const {
  return ui->Label6->text();
}

// With no button checked the final branch builds a Category choice from blank combos, which
// SaveAssociation then refuses.
AssociationEditor::Choice TfrmSetValues::choice() const {
  AssociationEditor::Choice c;
  if (ui->RadioButton2->isChecked()) {
    c.kind = AssociationEditor::Choice::Constant;
    c.constant = ui->Edit1->text();
  } else if (ui->RadioButton7->isChecked()) {
    c.kind = AssociationEditor::Choice::Script;
    c.script = ui->Edit2->text();
  } else {
    c.kind = AssociationEditor::Choice::Category;
    c.catalog = ui->ComboBox1->currentText();
    c.catalogField = ui->ComboBox2->currentText();
  }
  return c;
}

// Loads the editor with the catalog of this table and the field's stored rules, then shows it
// modally; accepted lines come back through linesAccepted.
void TfrmSetValues::SpeedButton1Click() {
  m_editor->setTarget(ui->Label6->text());
  AssociationEditor editor(m_file);
  m_editor->setStoredRules(editor.catalogOf(m_table), editor.storedRules(m_table, m_field));
  m_editor->exec();
}

// Returns false without writing when a category lacks a catalog or a field, or when the save
// fails; the editor's rules are passed whichever kind is chosen.
bool TfrmSetValues::SaveAssociation() {
  const AssociationEditor::Choice c = choice();
  if (c.kind == AssociationEditor::Choice::Category && (c.catalog.isEmpty() || c.catalogField.isEmpty())) {
    MapdeskMessages::information(this, QStringLiteral("请选择类别和字段"));
    return false;
  }
  AssociationEditor editor(m_file);
  if (!editor.save(m_table, m_field, c, m_editor->rules().rules())) {
    MapdeskMessages::error(this, editor.error());
    return false;
  }
  Q_EMIT associationSaved(AssociationEditor::rowText(c));
  return true;
}

// Closes the dialog only after a successful save; Button3 saves and leaves it open.
void TfrmSetValues::Button1Click() {
  if (SaveAssociation()) accept();
}

void TfrmSetValues::Button2Click() {
  reject();
}

void TfrmSetValues::Button3Click() {
  SaveAssociation();
}
