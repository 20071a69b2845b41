/*
 * Builds and shows the online-update message. text() chooses between two messages by whether the
 * server is empty, naming the settings file, section and key from UpdateSettings when it is;
 * show() reads the source fresh from the install folder, logs only whether one is set and never
 * the address, and shows the text modally as plain text.
 */
#include "uplift/updatenotice.h"
#include "uplift/updatesettings.h"
#include "uplift/upliftlog.h"

#include <QMessageBox>

namespace UpdateNotice {

QString installedVersion() {
  return QStringLiteral(VORN_VERSION);
}

QString caption() {
  return QStringLiteral("在线升级");
}

QString text(const QString& version, const QString& server) {
  const QString installed = QStringLiteral("当前安装的 Vorn 版本：%1").arg(version);
  if (server.isEmpty()) {
    return installed + QStringLiteral("\n\n没有配置升级服务器，无法检查新版本。\n"
                                      "升级服务器在 Configuration/%1 的 [%2] 节中以 %3 设置。")
                           .arg(UpdateSettings::kFileName, UpdateSettings::kSection, UpdateSettings::kServerKey);
  }
  return installed +
         QStringLiteral("\n\n升级服务器：%1\n\n此版本不能自动升级，请从上面的地址取得新版本后自行安装。").arg(server);
}

void show(const QString& installDir) {
  const QString server = UpdateSettings(InstallPaths(installDir)).server();
  qCInfo(lcUplift) << "update requested; source configured:" << !server.isEmpty();
  QMessageBox box(QMessageBox::Information, caption(), text(installedVersion(), server), QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

} // namespace UpdateNotice
