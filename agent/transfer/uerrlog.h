#pragma once

#include <QStringList>
#include <QWidget>

#include <memory>

class QFileDialog;
class QMenu;

namespace Ui {
class TFrmErrLog;
}

// The error log of the transfer: one line per record whose insert failed, kept for the life
// of the program. Closing the window only hides it.
class TFrmErrLog : public QWidget {
  Q_OBJECT
public:
  static inline const QString kSaveFilter =
      QStringLiteral("日志文件(*.log)|*.log|文本文件(*.txt)|*.txt|所有文件(*.*)|*.*");

  explicit TFrmErrLog(QWidget* parent = nullptr);
  ~TFrmErrLog() override;

  void addLine(const QString& line);
  [[nodiscard]] QStringList lines() const;
  void showAndFocus();

  // Writes every line, selected or not, each followed by CR LF, in code page 936; an existing
  // file is replaced. False (with *error) when the file cannot be written.
  bool saveToFile(const QString& path, QString* error = nullptr) const;

public Q_SLOTS:
  // "存成日志文件": asks for a file name and saves; cancelling changes nothing.
  void N1Click();

private:
  std::unique_ptr<Ui::TFrmErrLog> m_ui;
  QMenu* m_popupMenu = nullptr;
  QFileDialog* m_saveDialog = nullptr;
};
