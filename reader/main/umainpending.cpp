#include "reader/main/umain.h"

void TFrmMain::ShowFindInFolder() {}
void TFrmMain::MoveToFolder(bool) {}
void TFrmMain::ShowLayoutDialog() {}
void TFrmMain::ShowFilterDialog() {}
void TFrmMain::ShowTipWindow() {}
void TFrmMain::CloseFolderPanel() {}
void TFrmMain::CloseExtraPanel() {}
