/*
 * Builds the about box from its designer form, puts the program icon in at 48 by 48 pixels and
 * closes the box through accept when OK is clicked.
 */
#include "direct/dtabout.h"
#include "direct/directpictures.h"
#include "ui_dtabout.h"

#include <QScreen>

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::TAboutBox>()) {
  m_ui->setupUi(this);
  m_ui->ProgramIcon->setPixmap(DirectPictures::program().pixmap(48, 48));
  connect(m_ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::showEvent(QShowEvent* event) {
  // Centred on the screen, not on the window that opened it.
  if (QScreen* s = screen()) {
    // The frame rectangle is centred rather than the client area, so the title bar and borders
    // count too.
    QRect frame = frameGeometry();
    frame.moveCenter(s->availableGeometry().center());
    move(frame.topLeft());
  }
  QDialog::showEvent(event);
}
