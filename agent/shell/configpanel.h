#pragma once

#include "shared/installpaths.h"

class AutoSchedule;
class QAction;

namespace Ui {
class TFrmVornCfg;
}

// Moves the agent's settings between the three settings files (GeneralIni.ini, Read.ini,
// AcceptAndInsert.ini) and the pages of the settings window, one page at a time. The files
// are read through their one reader each, so the engines and the reader see the same keys
// and defaults. Loading the accept page also applies the schedule; saving it sets the mark
// of the tray item "自动搜索入库".
class TConfigPanel {
public:
  TConfigPanel(InstallPaths install, Ui::TFrmVornCfg* ui, AutoSchedule* schedule, QAction* n18);

  void LoadGeneralPage();
  void LoadReadPage();
  void LoadAcceptPage();
  void SaveGeneralPage();
  void SaveReadPage();
  void SaveAcceptPage();

  // The enabling rules of the pages: what depends on a box follows it.
  void applyEnablingRules();

private:
  InstallPaths m_install;
  Ui::TFrmVornCfg* m_ui;
  AutoSchedule* m_schedule;
  QAction* m_n18;
};
