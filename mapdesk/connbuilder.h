#pragma once

#include "mapdesk/connectiondraft.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmConnBuilder;
}

// The connection builder behind the second "...." of the connection dialog: the kind of
// database, its file or its server, port, database, user and password, and "测试连接",
// which connects once and says what failed. Its result is a connection string.
class TfrmConnBuilder : public QDialog {
  Q_OBJECT
public:
  explicit TfrmConnBuilder(QWidget* parent = nullptr);
  ~TfrmConnBuilder() override;

  // Starts from a connection string (the connection dialog's current value).
  void setConnectionString(const QString& text);
  [[nodiscard]] QString connectionString() const { return draft().connectionString(); }
  [[nodiscard]] ConnectionDraft draft() const;
  void setDraft(const ConnectionDraft& draft);

  // "测试连接": the text the builder shows afterwards.
  void TestButtonClick();
  [[nodiscard]] QString resultText() const;

private:
  void driverChanged();
  void accept() override;

  std::unique_ptr<Ui::TfrmConnBuilder> ui;
};
