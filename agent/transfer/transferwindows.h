#pragma once

#include "shared/installpaths.h"

#include <QObject>

class QWidget;
class TFrmErrLog;
class TFrmprocess;
class TransferCommand;

// The agent's windows of the transfer, observing one TransferCommand: the progress window
// follows each table, failed rows go to the error log, failures to message boxes, and a Yes
// to the "no connection" question starts the association manager.
class TransferWindows : public QObject {
  Q_OBJECT
public:
  TransferWindows(TransferCommand* command, InstallPaths install, QObject* parent = nullptr);
  ~TransferWindows() override;

  [[nodiscard]] TFrmprocess* progressWindow() const { return m_progress; }
  [[nodiscard]] TFrmErrLog* errorLog() const { return m_errorLog; }

  // Starts "<install dir>/Mapdesk"; false with *error when it cannot be started.
  static bool startMapdesk(const InstallPaths& install, QString* error);

private:
  InstallPaths m_install;
  TFrmprocess* m_progress = nullptr;
  TFrmErrLog* m_errorLog = nullptr;
};
