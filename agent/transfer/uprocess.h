#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TFrmprocess;
}

// The progress window of a transfer: shown while one target table is being copied.
class TFrmprocess : public QWidget {
  Q_OBJECT
public:
  explicit TFrmprocess(QWidget* parent = nullptr);
  ~TFrmprocess() override;

  void showAndFocus();
  void setLines(const QString& line1, const QString& line2);
  void setMaximum(int maximum);
  void setPosition(int position);
  // Empty lines and a bar at 0 of 100, as before any transfer.
  void reset();

private:
  std::unique_ptr<Ui::TFrmprocess> m_ui;
};
