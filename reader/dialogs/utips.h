#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPushButton;

// The tip-of-the-day window: one line of Configuration/PelmoTips.qdt at a time, going round
// without end, and the check box that says whether the reader opens it at start. Each window
// is made for one showing; closing it writes the check box into the per-user setting IFShow.
class TFrmTip : public QDialog {
  Q_OBJECT
public:
  static inline const QString kFileName = QStringLiteral("PelmoTips.qdt");

  explicit TFrmTip(const QString& installDir, QWidget* parent = nullptr);

  // Reads the tips file and shows its first line. False with *error (the file's error text)
  // when the file cannot be read: the window then holds no tip and "下一条" stays disabled.
  bool LoadTips(QString* error);

  [[nodiscard]] const QStringList& TipLines() const { return m_tipLines; }
  [[nodiscard]] int TipIndex() const { return m_tipIndex; }
  [[nodiscard]] QLabel* TipText() const { return m_tipText; }

  void NextClick();

  // The per-user setting IFShow (organisation "HalvaringInfo", group "Vorn 2.01"): a missing
  // value or one that is not a number counts as 1, any number other than 0 as true.
  [[nodiscard]] static bool ShowAtStartSetting();
  static void SetShowAtStartSetting(bool show);

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;

private:
  void SaveShowAtStart();

  QString m_installDir;
  QStringList m_tipLines;
  int m_tipIndex = 0;
  bool m_opened = false;
  bool m_saved = false;
  QLabel* m_tipText = nullptr;
  QPushButton* m_next = nullptr;
  QCheckBox* m_showAtStart = nullptr;
};
