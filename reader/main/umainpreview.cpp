// The main window's side of the preview window: creating it, filling it from the preview
// operation, and the commands it runs on the main window.
#include "reader/dialogs/upreview.h"
#include "reader/main/readerpictures.h"
#include "reader/main/recordlistview.h"
#include "reader/main/recordpage.h"
#include "reader/main/recordpageview.h"
#include "reader/main/umain.h"
#include "shared/generalsettings.h"
#include "shared/installpaths.h"
#include "ui_umain.h"

#include <QAction>
#include <QLabel>

void TFrmMain::CreatePreviewWindow() {
  m_preview = new TFrmPreview(this);
  m_preview->setRecordList(ui->ListView1);
  // The page template has a fixed width: the window opens wide enough for it.
  m_preview->fitPageWidth(RecordPage::pageWidth());
  const InstallPaths install(m_installDir);
  m_preview->setLocalFolders(
      {install.file(QStringLiteral("Template")), GeneralSettings(install).downloadUrl(install.binDir())});
  connect(m_preview, &TFrmPreview::stepped, this, &TFrmMain::PreviewRow);
  connect(m_preview, &TFrmPreview::deleteRequested, this, [this] { DeleteSelected(); });
  // Help and the licence text are the main window's own commands, run as its menu runs them.
  auto runCommand = [this](const char* name) {
    return [this, name] {
      if (auto* a = findChild<QAction*>(QString::fromLatin1(name))) a->trigger();
    };
  };
  connect(m_preview, &TFrmPreview::helpRequested, this, runCommand("C5"));
  connect(m_preview, &TFrmPreview::licenceRequested, this, runCommand("R5"));
}

void TFrmMain::ShowPreviewWindow(const PreviewContent& content) {
  m_lastPreview = content;
  m_preview->WebBrowser1()->setUrl(content.address);
  m_preview->setWindowTitle(content.caption);
  SetPreviewIcon(content.picture);
  m_preview->Label1()->setText(content.label1);
  m_preview->Label2()->setText(content.label2);
  m_preview->Label3()->setText(content.label3);
  m_preview->Label4()->setText(content.label4);
  m_preview->show();
}

void TFrmMain::SetPreviewIcon(int picture) {
  m_lastPreview.picture = picture;
  m_preview->setWindowIcon(ReaderPictures::list().value(picture));
}

void TFrmMain::PreviewRow(int row) {
  // With other rows still selected the list's own selection shows no record; the stepped-to
  // row is shown all the same, so the preview takes its page.
  if (ui->ListView1->selectedRowNumbers() != QList<int>{row}) ShowRecord(row);
  Preview(ui->ListView1);
}
