#pragma once

#include "reader/dialogs/showlayout.h"

#include <QDialog>

#include <memory>

class QCheckBox;

// The layout dialog: four check boxes for the parts of the main window. Created once at
// start, it reads Layout.ini and applies it, so the window takes its saved layout before it is
// first shown. "确定" and "应用" write and apply the boxes; "取消" leaves the file and the
// window alone, while the boxes keep what the user made of them.
class TfrmLayout : public QDialog {
  Q_OBJECT
public:
  TfrmLayout(const QString& installDir, const LayoutParts& parts, QWidget* parent = nullptr);
  ~TfrmLayout() override;

  [[nodiscard]] const TShowLayout& ShowLayout() const { return *m_showLayout; }

  // Checks each box whose value in the file is 1.
  void LoadLayout();
  // Writes the boxes to the file; false (after the failed signal) when it could not be written.
  bool SaveLayout();
  void ApplyLayout();

  // The close buttons of the left panel's parts: the part's box is unchecked, then the
  // layout is written and applied.
  void CloseResourcePart();
  void CloseAdditoryPart();

Q_SIGNALS:
  void failed(const QString& error);

private:
  void ClosePart(QCheckBox* box);

  std::unique_ptr<TShowLayout> m_showLayout;
  LayoutParts m_parts;
  QCheckBox* m_checkBox1 = nullptr;
  QCheckBox* m_checkBox2 = nullptr;
  QCheckBox* m_checkBox3 = nullptr;
  QCheckBox* m_checkBox4 = nullptr;
};
