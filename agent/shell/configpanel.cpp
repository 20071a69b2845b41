/*
 * Copies the values between the settings readers and the widgets of the settings window. Each Load
 * method reads a fresh settings object, sets the widgets and then applies the enabling rules
 * again. This is needed because toggled fires only on a change, so a box loaded in its current
 * state would not update its dependents. Each Save method writes every key through a fresh
 * settings object and passes each result to written, so one failed key does not stop the others.
 * The constructor ties the controlling boxes to the enabling rules.
 */
#include "agent/shell/configpanel.h"
#include "ui_uagent.h"

#include "agent/shell/autoschedule.h"
#include "agent/shell/autostartentry.h"
#include "agent/shell/shelllog.h"
#include "shared/acceptinsertsettings.h"
#include "shared/generalsettings.h"
#include "shared/readsettings.h"

#include <QAction>
#include <QSpinBox>

#include <algorithm>

namespace {

// The settings files are written key by key; a key that could not be written is logged and
// the others are still tried.
void written(bool ok, const QString& file, const QString& error) {
  // A failure is only logged; the caller of the Save method gets no result.
  if (!ok) qCWarning(lcAgent) << "settings not written to" << file << ":" << error;
}

// The box takes 0..999 as typed, but shows a stored value beyond that as it is, so saving
// the page writes back what the file held instead of the bound.
void showStoredCount(QSpinBox* box, int value) {
  // For example, a stored 1500 gives the range 0 to 1500 and shows 1500, and a stored -3 gives -3
  // to 999. The widened range stays until the next load.
  box->setRange(std::min(0, value), std::max(999, value));
  box->setValue(value);
}

} // namespace

TConfigPanel::TConfigPanel(InstallPaths install, Ui::TFrmVornCfg* ui, AutoSchedule* schedule, QAction* n18)
    : m_install(std::move(install)), m_ui(ui), m_schedule(schedule), m_n18(n18) {
  Ui::TFrmVornCfg& u = *m_ui;
  // Using the box as the context object ends each connection when the box is destroyed. The call
  // after the loop sets the initial state, since no toggle has fired yet.
  for (QAbstractButton* box : {static_cast<QAbstractButton*>(u.CheckBox8), static_cast<QAbstractButton*>(u.CheckBox7),
                               static_cast<QAbstractButton*>(u.CheckBox6), static_cast<QAbstractButton*>(u.CheckBox9),
                               static_cast<QAbstractButton*>(u.RadioButton4)})
    QObject::connect(box, &QAbstractButton::toggled, box, [this] { applyEnablingRules(); });
  applyEnablingRules();
}

void TConfigPanel::applyEnablingRules() {
  Ui::TFrmVornCfg& u = *m_ui;
  const bool download = u.CheckBox8->isChecked();
  // The download list, both address edits and the two buttons follow the download box.
  for (QWidget* w :
       {static_cast<QWidget*>(u.CheckListBox1), static_cast<QWidget*>(u.Edit1), static_cast<QWidget*>(u.Edit2),
        static_cast<QWidget*>(u.Button4), static_cast<QWidget*>(u.Button5)})
    w->setEnabled(download);
  const bool automatic = u.CheckBox7->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(u.RadioButton1), static_cast<QWidget*>(u.RadioButton2),
                     static_cast<QWidget*>(u.SpinEdit1), static_cast<QWidget*>(u.SpinEdit2),
                     static_cast<QWidget*>(u.LabelMinute), static_cast<QWidget*>(u.LabelHour)})
    w->setEnabled(automatic);
  u.SpinEdit3->setEnabled(u.CheckBox6->isChecked());
  u.SpinEdit5->setEnabled(u.CheckBox9->isChecked());
  u.SpinEdit4->setEnabled(u.RadioButton4->isChecked());
}

void TConfigPanel::LoadGeneralPage() {
  const GeneralSettings settings(m_install);
  Ui::TFrmVornCfg& u = *m_ui;
  u.CheckBox1->setChecked(settings.inform());
  u.CheckBox2->setChecked(settings.autoShow());
  u.CheckBox8->setChecked(settings.download());
  // List items are matched to switches by position. When the list and the switch list differ in
  // length, the extra entries on either side are left alone.
  const QStringList switches = GeneralSettings::listedDownloadSwitches();
  for (int i = 0; i < switches.size() && i < u.CheckListBox1->count(); ++i)
    u.CheckListBox1->item(i)->setCheckState(settings.catalogDownload(switches.at(i)) ? Qt::Checked : Qt::Unchecked);
  // The address is read with binDir, as when it is saved, so load and save treat it the same way.
  u.Edit1->setText(settings.downloadUrl(m_install.binDir()));
  u.Edit2->setText(settings.uploadUrl());
  applyEnablingRules();
}

void TConfigPanel::SaveGeneralPage() {
  GeneralSettings settings(m_install);
  const Ui::TFrmVornCfg& u = *m_ui;
  const auto w = [&](bool ok) { written(ok, settings.fileName(), settings.lastError()); };
  w(settings.setInform(u.CheckBox1->isChecked()));
  w(settings.setAutoShow(u.CheckBox2->isChecked()));
  w(settings.setDownload(u.CheckBox8->isChecked()));
  const QStringList switches = GeneralSettings::listedDownloadSwitches();
  for (int i = 0; i < switches.size() && i < u.CheckListBox1->count(); ++i)
    w(settings.setCatalogDownload(switches.at(i), u.CheckListBox1->item(i)->checkState() == Qt::Checked));
  w(settings.setDownloadUrl(u.Edit1->text(), m_install.binDir()));
  w(settings.setUploadUrl(u.Edit2->text()));
}

void TConfigPanel::LoadReadPage() {
  const ReadSettings settings(m_install);
  Ui::TFrmVornCfg& u = *m_ui;
  u.CheckBox6->setChecked(settings.limitFetch());
  showStoredCount(u.SpinEdit3, settings.fetchNumber());
  // Any mode other than 0 shows as RadioButton4, and saving then writes 1.
  if (settings.showMode() == 0)
    u.RadioButton3->setChecked(true);
  else
    u.RadioButton4->setChecked(true);
  // SpinEdit4 is not widened like the other counts, so a stored value outside its range is clamped
  // and saved back clamped.
  u.SpinEdit4->setValue(settings.showNumber());
  u.CheckBox9->setChecked(settings.readMarkBox());
  showStoredCount(u.SpinEdit5, settings.readMarkSeconds());
  applyEnablingRules();
}

void TConfigPanel::SaveReadPage() {
  ReadSettings settings(m_install);
  const Ui::TFrmVornCfg& u = *m_ui;
  const auto w = [&](bool ok) { written(ok, settings.fileName(), settings.lastError()); };
  w(settings.setLimitFetch(u.CheckBox6->isChecked()));
  w(settings.setFetchNumber(u.SpinEdit3->value()));
  w(settings.setShowMode(u.RadioButton3->isChecked() ? 0 : 1));
  w(settings.setShowNumber(u.SpinEdit4->value()));
  w(settings.setReadMark(u.CheckBox9->isChecked()));
  w(settings.setReadMarkSeconds(u.SpinEdit5->value()));
}

void TConfigPanel::LoadAcceptPage() {
  const AcceptInsertSettings settings(m_install);
  Ui::TFrmVornCfg& u = *m_ui;
  u.CheckBox3->setChecked(settings.sound());
  u.CheckBox4->setChecked(settings.whenCreate());
  u.CheckBox5->setChecked(settings.whenClose());
  u.CheckBox7->setChecked(settings.autoAccept());
  const bool daily = settings.dailyMode();
  if (daily)
    u.RadioButton2->setChecked(true);
  else
    u.RadioButton1->setChecked(true);
  // The spin boxes clamp a value out of their bounds (1 to 200, 0 to 23).
  u.SpinEdit1->setValue(settings.minute());
  u.SpinEdit2->setValue(settings.hour());
  u.CheckBox10->setChecked(settings.autoInsert());
  u.CheckBoxAutostart->setChecked(AutostartEntry::exists());

  // The schedule gets the values as the boxes hold them after clamping, not the stored ones. For
  // example, a stored minute value of 500 runs every 200 minutes.
  m_schedule->apply({u.CheckBox7->isChecked(), daily, u.SpinEdit1->value(), u.SpinEdit2->value()});
  applyEnablingRules();
}

void TConfigPanel::SaveAcceptPage() {
  AcceptInsertSettings settings(m_install);
  const Ui::TFrmVornCfg& u = *m_ui;
  const auto w = [&](bool ok) { written(ok, settings.fileName(), settings.lastError()); };
  w(settings.setSound(u.CheckBox3->isChecked()));
  w(settings.setWhenCreate(u.CheckBox4->isChecked()));
  w(settings.setWhenClose(u.CheckBox5->isChecked()));
  w(settings.setAutoAccept(u.CheckBox7->isChecked()));
  // Daily mode is saved as "RadioButton1 not checked", which matches loading, where daily mode
  // checks RadioButton2.
  w(settings.setDailyMode(!u.RadioButton1->isChecked()));
  w(settings.setMinute(u.SpinEdit1->value()));
  w(settings.setHour(u.SpinEdit2->value()));
  w(settings.setAutoInsert(u.CheckBox10->isChecked()));
  // The entry starts the install's bin/Agent.
  AutostartEntry autostart(m_install.file(QStringLiteral("bin/Agent")));
  // With the box off and no entry present there is nothing to write or remove, so no call is made.
  if (u.CheckBoxAutostart->isChecked() || AutostartEntry::exists())
    written(autostart.set(u.CheckBoxAutostart->isChecked()), AutostartEntry::path(), autostart.lastError());
  // The tray item's mark follows the saved auto-accept box. Saving does not apply the schedule
  // itself.
  m_n18->setChecked(u.CheckBox7->isChecked());
}
