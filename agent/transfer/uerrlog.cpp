/*
 * Implements the error-log window: lines are appended to ListBox1 and never removed. The N1 action
 * is reached by its shortcut inside the window and by a context menu on the list. It asks for a
 * file name in a non-native save dialog and writes every line through GbText::writeFile. The menu
 * and dialog are made once, as children of the window.
 */
#include "agent/transfer/uerrlog.h"

#include "shared/gbtext.h"
#include "shared/plainmessagebox.h"
#include "ui_uerrlog.h"

#include <QFileDialog>
#include <QMenu>
#include <QSaveFile>
#include <QStringEncoder>

namespace {

// "Name(*.x)|*.x|..." as the dialog's list of name filters.
QStringList nameFilters(const QString& filter) {
  // Alternate parts are display names and patterns; only the names are kept. kSaveFilter gives six
  // parts, of which 0, 2 and 4 are kept; an unpaired last part is dropped.
  const QStringList parts = filter.split(u'|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2)
    filters << parts[i];
  return filters;
}

} // namespace

TFrmErrLog::TFrmErrLog(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_ui(std::make_unique<Ui::TFrmErrLog>()) {
  m_ui->setupUi(this);
  resize(651, 430);
  addAction(m_ui->N1);
  // The shortcut then works while focus is on any child of the window.
  m_ui->N1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(m_ui->N1, &QAction::triggered, this, &TFrmErrLog::N1Click);

  m_popupMenu = new QMenu(this);
  m_popupMenu->setObjectName(QStringLiteral("PopupMenu1"));
  m_popupMenu->addAction(m_ui->N1);
  connect(m_ui->ListBox1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { m_popupMenu->popup(m_ui->ListBox1->viewport()->mapToGlobal(pos)); });

  m_saveDialog = new QFileDialog(this);
  m_saveDialog->setObjectName(QStringLiteral("SaveDialog1"));
  m_saveDialog->setAcceptMode(QFileDialog::AcceptSave);
  m_saveDialog->setFileMode(QFileDialog::AnyFile);
  // The name typed is used as typed, and an existing file is replaced without asking.
  m_saveDialog->setDefaultSuffix(QString());
  m_saveDialog->setOption(QFileDialog::DontConfirmOverwrite, true);
  m_saveDialog->setOption(QFileDialog::DontUseNativeDialog, true);
  const QStringList filters = nameFilters(kSaveFilter);
  m_saveDialog->setNameFilters(filters);
  // Index 1 is the text-file filter; value() gives an empty name if the list is shorter.
  m_saveDialog->selectNameFilter(filters.value(1));
}

TFrmErrLog::~TFrmErrLog() = default;

void TFrmErrLog::addLine(const QString& line) {
  m_ui->ListBox1->addItem(line);
}

QStringList TFrmErrLog::lines() const {
  QStringList list;
  for (int i = 0; i < m_ui->ListBox1->count(); ++i)
    list << m_ui->ListBox1->item(i)->text();
  return list;
}

void TFrmErrLog::showAndFocus() {
  show();
  raise();
  activateWindow();
}

bool TFrmErrLog::saveToFile(const QString& path, QString* error) const {
  QString text;
  // Only a newline is added here; the line ending and encoding of the file are left to
  // GbText::writeFile.
  for (const QString& line : lines())
    text += line + u'\n';
  return GbText::writeFile(path, text, error);
}

void TFrmErrLog::N1Click() {
  if (m_saveDialog->exec() != QDialog::Accepted) return;
  const QStringList files = m_saveDialog->selectedFiles();
  if (files.isEmpty()) return;
  QString error;
  // The warning names the chosen file and the reason that writeFile reported.
  if (!saveToFile(files.first(), &error))
    PlainText::warning(this, windowTitle(), QStringLiteral("不能保存日志文件 %1：%2").arg(files.first(), error));
}
