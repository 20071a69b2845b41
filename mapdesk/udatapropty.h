#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmDataPropty;
}

// The properties of a connection: its connection string with the password masked, its
// table count, the fields listed since the program started and its associated fields.
class TfrmDataPropty : public QDialog {
  Q_OBJECT
public:
  explicit TfrmDataPropty(QWidget* parent = nullptr);
  ~TfrmDataPropty() override;

  // associatedFields < 0: not known (the database cannot be reached).
  void setProperties(const QString& connectionString, int tables, int fieldTotal, int associatedFields);

private:
  std::unique_ptr<Ui::TfrmDataPropty> ui;
};
