#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TAboutBox;
}

// The about box of the bulletin: the program's icon, name, version, maker and a comment;
// OK closes it. Modal and centred on the screen.
class TAboutBox : public QDialog {
  Q_OBJECT
public:
  explicit TAboutBox(QWidget* parent = nullptr);
  ~TAboutBox() override;

protected:
  void showEvent(QShowEvent* event) override;

private:
  std::unique_ptr<Ui::TAboutBox> m_ui;
};
