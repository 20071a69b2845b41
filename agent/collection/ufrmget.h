#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TFrmGet;
}
class CollectionRunner;

// The progress window of a collection run: two lines, a bar, "隐  藏" hides it and the
// run goes on, "停   止" ends the run.
class TFrmGet : public QDialog {
  Q_OBJECT
public:
  explicit TFrmGet(QWidget* parent = nullptr);
  ~TFrmGet() override;

  // Follows the runs of runner: shown when a run starts, closed when it ends.
  void bind(CollectionRunner* runner);

  // The first line ("显示接收" shows the window only while it holds something).
  [[nodiscard]] QString firstLine() const;

  void Button1Click();
  void Button2Click();

private:
  void setBar(int maximum, int position);

  std::unique_ptr<Ui::TFrmGet> ui;
  CollectionRunner* m_runner = nullptr;
};
