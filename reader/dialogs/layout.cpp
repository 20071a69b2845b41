/*
 * Builds the layout dialog around a TShowLayout that holds the Layout.ini values. The four boxes
 * mirror those values: LoadLayout copies the file into the boxes, SaveLayout copies the boxes into
 * the values and writes them, and ApplyLayout shows or hides the window parts held in m_parts. The
 * constructor loads and applies once, so the main window takes the saved layout before the dialog
 * is ever opened. Confirm and apply both save before they apply, and the part close buttons follow
 * the same path after they uncheck a box.
 */
#include "reader/dialogs/layout.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

TfrmLayout::TfrmLayout(const QString& installDir, const LayoutParts& parts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      m_showLayout(std::make_unique<TShowLayout>(installDir)), m_parts(parts) {
  setObjectName(QStringLiteral("TfrmLayout"));
  setWindowTitle(QStringLiteral("窗口布局属性"));
  auto* layout = new QVBoxLayout(this);
  auto* tabs = new QTabWidget(this);
  auto* page = new QWidget(tabs);
  auto* pageLayout = new QVBoxLayout(page);
  auto* top = new QHBoxLayout;
  auto* picture = new QLabel(page);
  picture->setPixmap(style()->standardIcon(QStyle::SP_DesktopIcon).pixmap(32, 32));
  top->addWidget(picture);
  top->addWidget(new QLabel(QStringLiteral("请根据需要选择所要显示的组件或窗口。"), page), 1);
  pageLayout->addLayout(top);
  // Each box gets an object name for lookup and is appended below the header row in call order,
  // which fixes the order of the four parts on screen.
  auto box = [&](const char* name, const QString& caption) {
    auto* b = new QCheckBox(caption, page);
    b->setObjectName(QString::fromLatin1(name));
    pageLayout->addWidget(b);
    return b;
  };
  m_checkBox1 = box("CheckBox1", QStringLiteral("资源文件夹窗口 [&T]"));
  m_checkBox2 = box("CheckBox2", QStringLiteral("工具栏 [&O]"));
  m_checkBox3 = box("CheckBox3", QStringLiteral("附加资源窗口[&D]"));
  m_checkBox4 = box("CheckBox4", QStringLiteral("标语显示栏 [&F]"));
  auto* customise = new QPushButton(QStringLiteral("自定义工具栏 [&D]..."), page);
  customise->setEnabled(false);
  pageLayout->addWidget(customise, 0, Qt::AlignLeft);
  pageLayout->addStretch();
  tabs->addTab(page, QStringLiteral("窗口布局"));
  layout->addWidget(tabs);

  auto* buttons = new QHBoxLayout;
  auto* button1 = new QPushButton(QStringLiteral("确定"), this);
  button1->setObjectName(QStringLiteral("Button1"));
  button1->setDefault(true);
  auto* button2 = new QPushButton(QStringLiteral("取消"), this);
  button2->setObjectName(QStringLiteral("Button2"));
  auto* button3 = new QPushButton(QStringLiteral("应用"), this);
  button3->setObjectName(QStringLiteral("Button3"));
  buttons->addStretch();
  buttons->addWidget(button1);
  buttons->addWidget(button2);
  buttons->addWidget(button3);
  layout->addLayout(buttons);
  // Apply runs even when the save failed, because SaveLayout has already put the boxes into the
  // values. The window then follows the boxes while the file keeps its old values, and the failed
  // signal has reported why.
  connect(button1, &QPushButton::clicked, this, [this] {
    SaveLayout();
    ApplyLayout();
    accept();
  });
  connect(button2, &QPushButton::clicked, this, &QDialog::reject);
  connect(button3, &QPushButton::clicked, this, [this] {
    SaveLayout();
    ApplyLayout();
  });

  LoadLayout();
  ApplyLayout();
}

TfrmLayout::~TfrmLayout() = default;

void TfrmLayout::LoadLayout() {
  m_showLayout->LoadLayout();
  const LayoutValues& v = m_showLayout->values();
  // Only the value 1 checks a box; 0, a default from a missing key, or any other number leaves it
  // unchecked.
  m_checkBox1->setChecked(v.resource == 1);
  m_checkBox2->setChecked(v.toolbar == 1);
  m_checkBox3->setChecked(v.additory == 1);
  m_checkBox4->setChecked(v.banner == 1);
}

bool TfrmLayout::SaveLayout() {
  LayoutValues v;
  // Boxes map back to 0 or 1 only, so a save replaces any other number the file held.
  v.resource = m_checkBox1->isChecked() ? 1 : 0;
  v.toolbar = m_checkBox2->isChecked() ? 1 : 0;
  v.additory = m_checkBox3->isChecked() ? 1 : 0;
  v.banner = m_checkBox4->isChecked() ? 1 : 0;
  m_showLayout->setValues(v);
  if (m_showLayout->SaveLayout()) return true;
  Q_EMIT failed(m_showLayout->lastError());
  return false;
}

void TfrmLayout::ApplyLayout() {
  m_showLayout->ApplyLayout(m_parts);
}

void TfrmLayout::CloseResourcePart() {
  ClosePart(m_checkBox1);
}

void TfrmLayout::CloseAdditoryPart() {
  ClosePart(m_checkBox3);
}

void TfrmLayout::ClosePart(QCheckBox* box) {
  box->setChecked(false);
  SaveLayout();
  ApplyLayout();
}
