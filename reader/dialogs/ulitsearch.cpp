/*
 * Builds the find-in-folder dialog and runs its search over a record model the opener hands in.
 * The search position lives in m_lastFound, which setRecordList, a reset of that model and each
 * programmatic show clear to -1. The confirm button calls FindNext and then either emits found
 * with the row or asks whether to go on. The advanced button only forwards its click as
 * advancedSearchRequested.
 */
#include "reader/dialogs/ulitsearch.h"

#include "reader/views/readermessages.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

TFrmLitSearch::TFrmLitSearch(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("TFrmLitSearch"));
  setWindowTitle(QStringLiteral("查找本文件夹"));
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* row = new QHBoxLayout;
  auto* label = new QLabel(QStringLiteral("查找[&L]"), this);
  m_comboBox1 = new QComboBox(this);
  m_comboBox1->setObjectName(QStringLiteral("ComboBox1"));
  m_comboBox1->setEditable(true);
  // What is typed stays the text; the list under it stays empty.
  m_comboBox1->setInsertPolicy(QComboBox::NoInsert);
  m_comboBox1->setMinimumWidth(240);
  label->setBuddy(m_comboBox1);
  row->addWidget(label);
  row->addWidget(m_comboBox1, 1);
  left->addLayout(row);
  left->addWidget(new QLabel(QStringLiteral("查找结果将在文件夹中突出显示"), this));
  left->addStretch();
  layout->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  auto* button1 = new QPushButton(QStringLiteral("查找下一个[&F]"), this);
  button1->setObjectName(QStringLiteral("Button1"));
  button1->setDefault(true);
  auto* speedButton1 = new QToolButton(this);
  speedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  speedButton1->setText(QStringLiteral("高级查找[&A]"));
  speedButton1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* button2 = new QPushButton(QStringLiteral("关   闭"), this);
  button2->setObjectName(QStringLiteral("Button2"));
  right->addWidget(button1);
  right->addWidget(speedButton1);
  right->addWidget(button2);
  right->addStretch();
  layout->addLayout(right);

  connect(button1, &QPushButton::clicked, this, &TFrmLitSearch::Button1Click);
  connect(speedButton1, &QToolButton::clicked, this, &TFrmLitSearch::advancedSearchRequested);
  connect(button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmLitSearch::setRecordList(QAbstractItemModel* model, int titleColumn) {
  // Only this dialog's connections to the old model are dropped, so a later reset of that model no
  // longer clears the position kept for the new one.
  if (m_model) disconnect(m_model, nullptr, this, nullptr);
  m_model = model;
  m_titleColumn = titleColumn;
  m_lastFound = -1;
  if (m_model) connect(m_model, &QAbstractItemModel::modelReset, this, [this] { m_lastFound = -1; });
}

void TFrmLitSearch::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show comes from the window system, such as a restore from minimised. Only a show
  // by the program starts the search from the top again.
  if (!event->spontaneous()) m_lastFound = -1;
}

int TFrmLitSearch::FindNext(const QString& text) {
  // A model deleted since it was set reads as null through the QPointer, so it is treated like no
  // model.
  if (!m_model || text.isEmpty()) return -1;
  auto matches = [&](int row) {
    return m_model->index(row, m_titleColumn).data().toString().contains(text, Qt::CaseInsensitive);
  };
  // Example: with five rows, m_lastFound 3 and only row 3 matching, the first loop tests row 4,
  // then stops at row 5 because nothing more can be fetched. The second loop tests rows 0 to 3 and
  // returns 3 again.
  const int start = m_lastFound + 1;
  for (int row = start;; ++row) {
    if (row >= m_model->rowCount()) {
      // Past the rows loaded so far one more batch is fetched. The search forward ends when
      // nothing more can be fetched or the fetch added no rows.
      if (!m_model->canFetchMore({})) break;
      m_model->fetchMore({});
      if (row >= m_model->rowCount()) break;
    }
    if (matches(row)) return m_lastFound = row;
  }
  // Round again from the top, up to and including the row found last.
  for (int row = 0; row < start && row < m_model->rowCount(); ++row)
    if (matches(row)) return m_lastFound = row;
  return -1;
}

void TFrmLitSearch::Button1Click() {
  const int row = FindNext(m_comboBox1->currentText());
  if (row >= 0) {
    Q_EMIT found(row);
    return;
  }
  QMessageBox box(QMessageBox::Information, ReaderMessages::kTitle, QStringLiteral("没有找到纪录，是否继续查找？"),
                  QMessageBox::Yes | QMessageBox::No, this);
  // Yes leaves the dialog open with the position unchanged, since a miss never sets m_lastFound.
  // No closes it as rejected.
  if (box.exec() == QMessageBox::No) reject();
}
