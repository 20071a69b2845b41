/*
 * Builds the filter dialog, a single tab with two keyword edits, and writes both keywords into the
 * filter settings under the install directory when the confirm button is pressed. The edits start
 * with the title and content the opener passes in, and cancel only rejects without writing. A
 * successful write accepts the dialog and a failed one reports the settings' last error through
 * failed. Either way filterWritten follows, so the opener can read the stored keywords back.
 */
#include "reader/dialogs/ufilter.h"

#include "reader/core/filtersettings.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TFrmFilter::TFrmFilter(const QString& installDir, const QString& title, const QString& content, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_installDir(installDir) {
  setObjectName(QStringLiteral("TFrmFilter"));
  setWindowTitle(QStringLiteral("筛选条件"));
  auto* layout = new QVBoxLayout(this);
  auto* tabs = new QTabWidget(this);
  auto* page = new QWidget(tabs);
  auto* grid = new QGridLayout(page);
  auto* heading = new QLabel(QStringLiteral("请填写您的筛选条件"), page);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  grid->addWidget(heading, 0, 0, 1, 3);
  auto* label2 = new QLabel(QStringLiteral("标题关键字："), page);
  label2->setObjectName(QStringLiteral("Label2"));
  m_edit1 = new QLineEdit(title, page);
  m_edit1->setObjectName(QStringLiteral("Edit1"));
  m_edit1->setMinimumWidth(200);
  label2->setBuddy(m_edit1);
  auto* label3 = new QLabel(QStringLiteral("内容关键字："), page);
  label3->setObjectName(QStringLiteral("Label3"));
  m_edit2 = new QLineEdit(content, page);
  m_edit2->setObjectName(QStringLiteral("Edit2"));
  label3->setBuddy(m_edit2);
  grid->addWidget(label2, 1, 0);
  grid->addWidget(m_edit1, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("（可选项）"), page), 1, 2);
  grid->addWidget(label3, 2, 0);
  grid->addWidget(m_edit2, 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("（可选项）"), page), 2, 2);
  auto* note1 = new QLabel(QStringLiteral("系统会根据您的需要，只搜索显示包含该关键字的信息"), page);
  auto* note2 = new QLabel(QStringLiteral("如果关键字填入空值，则搜索显示所有类别信息!"), page);
  grid->addWidget(note1, 3, 0, 1, 3);
  grid->addWidget(note2, 4, 0, 1, 3);
  grid->setRowStretch(5, 1);
  tabs->addTab(page, QStringLiteral("筛选"));
  layout->addWidget(tabs);

  auto* buttons = new QHBoxLayout;
  auto* button1 = new QPushButton(QStringLiteral("确定[&C]"), this);
  button1->setObjectName(QStringLiteral("Button1"));
  button1->setDefault(true);
  auto* button2 = new QPushButton(QStringLiteral("取消[&Q]"), this);
  button2->setObjectName(QStringLiteral("Button2"));
  buttons->addStretch();
  buttons->addWidget(button1);
  buttons->addWidget(button2);
  layout->addLayout(buttons);
  connect(button1, &QPushButton::clicked, this, &TFrmFilter::Button1Click);
  connect(button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmFilter::Button1Click() {
  FilterSettings file(m_installDir);
  // Both texts are written as typed, without trimming. An empty keyword is written too, which by
  // the page's own note means that field filters nothing.
  if (file.write(m_edit1->text(), m_edit2->text())) {
    accept();
  } else {
    // The dialog stays for another try; the keywords are taken from what the file holds.
    Q_EMIT failed(file.lastError());
  }
  // On success this is sent after accept() has already hidden the dialog, and on failure after
  // failed, so listeners get it in both cases.
  Q_EMIT filterWritten();
}
