#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QTimer;
class QWidget;

namespace Ui {
class TFrmSysConfig;
}

// The set-up wizard: one page per step, steps only going forward (0 welcome, 1 database
// association, which starts Mapdesk, 2 settings with a five-second bar, 3 receiving, 4
// transferring, 5 the end). Each step shows its picture from the install tree's images.
class TFrmSysConfig : public QDialog {
  Q_OBJECT
public:
  static constexpr int kTimerInterval = 500;
  static inline const QString kFinishCaption = QStringLiteral("完  成");
  // The program started on step 1, relative to the wizard's own folder (bin/ of the install
  // tree), whatever folder the wizard was started from.
  static inline const QString kMapdeskProgram = QStringLiteral("../Mapdesk");

  // programDir: the wizard's own folder (bin/ of the install tree; the running program's when empty).
  explicit TFrmSysConfig(const QString& programDir = {}, QWidget* parent = nullptr);
  ~TFrmSysConfig() override;

  // Starts a program given by its full path and says whether it started; the default starts
  // it detached in its own folder. A start that fails is reported. Tests put their own here.
  void setProgramStarter(std::function<bool(const QString&)> start) { m_start = std::move(start); }
  // Where the program of step 1 is: kMapdeskProgram resolved against the wizard's folder.
  [[nodiscard]] QString mapdeskPath() const;
  // The application's standard error report; the default shows the text in a message box.
  // Reports are delivered after the event that caused them, so one made while the window
  // is created reaches the reporter set right after.
  void setErrorReport(std::function<void(const QString&)> report) { m_report = std::move(report); }

  [[nodiscard]] int WizardStep() const { return m_step; }
  [[nodiscard]] int SetupProgress() const { return m_progress; }
  [[nodiscard]] QTimer* Timer1() const { return m_timer1; }
  [[nodiscard]] const QString& ProgramDir() const { return m_programDir; }

  void Button2Click();
  void Button3Click();
  void Timer1Timer();
  void CLBox1ClickCheck();

private:
  void FormCreate();
  void EnterStep();
  void ShowStepPanel(QWidget* panel);
  void LoadPicture(int step);

  std::unique_ptr<Ui::TFrmSysConfig> ui;
  QString m_programDir;
  int m_step = 0;
  int m_progress = 0;
  QTimer* m_timer1 = nullptr;
  std::function<bool(const QString&)> m_start;
  std::function<void(const QString&)> m_report;
};
