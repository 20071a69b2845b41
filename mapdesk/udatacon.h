#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class MapdeskConnections;
class TfrmConnBuilder;

namespace Ui {
class TfrmConn;
}

// The connection dialog of a new connection. It holds one connection value, which the two
// "...." buttons set (a data link file, or the connection builder's string) and which, like
// the texts of both fields, stays from one use of the dialog to the next.
class TfrmConn : public QDialog {
  Q_OBJECT
public:
  explicit TfrmConn(MapdeskConnections& connections, QWidget* parent = nullptr);
  ~TfrmConn() override;

  // The connection being created, whose file "确定" and "应用" write.
  void setConnectionName(const QString& name) { m_name = name; }
  [[nodiscard]] const QString& connectionName() const { return m_name; }
  [[nodiscard]] const QString& connectionValue() const { return m_value; }

  // The data link chooser: given the folder to start in, the chosen file or empty.
  void setDataLinkChooser(std::function<QString(const QString&)> choose) { m_chooseDataLink = std::move(choose); }
  [[nodiscard]] TfrmConnBuilder* builder() const { return m_builder; }

  void SpeedButton1Click();
  void SpeedButton2Click();
  void Button1Click();
  void Button2Click();
  void Button3Click();

private:
  // Writes the connection value; false (the dialog stays) when there is nothing to write.
  bool writeValue();

  std::unique_ptr<Ui::TfrmConn> ui;
  MapdeskConnections& m_connections;
  TfrmConnBuilder* m_builder = nullptr;
  std::function<QString(const QString&)> m_chooseDataLink;
  QString m_name;
  QString m_value;
};
