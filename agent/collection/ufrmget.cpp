#include "agent/collection/ufrmget.h"
#include "ui_ufrmget.h"

#include "agent/collection/collectionrunner.h"
#include "agent/collection/collectiontexts.h"

// The picture lives in a static library, whose resources register only when asked to.
static void initResources() {
  Q_INIT_RESOURCE(ufrmget);
}

TFrmGet::TFrmGet(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TFrmGet>()) {
  initResources();
  ui->setupUi(this);
  // The progress lines name sites and articles as the pages wrote them.
  ui->Label1->setTextFormat(Qt::PlainText);
  ui->Label2->setTextFormat(Qt::PlainText);
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::WindowContextHelpButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(389, 114);
  // The close box only hides the window, as "隐  藏" does; QDialog hides on close. Closing
  // it never counts as closing the program's last window, so the run and the program go on.
  setAttribute(Qt::WA_QuitOnClose, false);
  connect(ui->Button1, &QPushButton::clicked, this, &TFrmGet::Button1Click);
  connect(ui->Button2, &QPushButton::clicked, this, &TFrmGet::Button2Click);
}

TFrmGet::~TFrmGet() = default;

void TFrmGet::bind(CollectionRunner* runner) {
  m_runner = runner;
  connect(runner, &CollectionRunner::runStarted, this, [this] {
    show();
    raise();
    activateWindow();
  });
  connect(runner, &CollectionRunner::runFinished, this, &QWidget::hide);
  auto* texts = new CollectionTexts(runner, this);
  connect(texts, &CollectionTexts::line1Changed, ui->Label1, &QLabel::setText);
  connect(texts, &CollectionTexts::line2Changed, ui->Label2, &QLabel::setText);
  connect(runner, &CollectionRunner::progressReported, this,
          [this](const CollectionProgress& progress) { setBar(progress.linksFound, progress.articleReached); });
  connect(runner, &CollectionRunner::runStopped, this,
          [this](const QString&, int linksFound) { setBar(linksFound, 0); });
}

void TFrmGet::setBar(int maximum, int position) {
  // A bar whose maximum is 0 would turn into a busy indicator: an empty run shows empty.
  ui->PgbGet->setMaximum(qMax(1, maximum));
  ui->PgbGet->setValue(qBound(0, position, qMax(1, maximum)));
}

QString TFrmGet::firstLine() const {
  return ui->Label1->text();
}

void TFrmGet::Button1Click() {
  hide();
}

void TFrmGet::Button2Click() {
  if (m_runner) m_runner->FinishRun();
}
