#include "platform/instancelock.h"
#include "platform/programstart.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

QString uniqueName() {
  return QStringLiteral("vorn-start-test-") + QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace

// The standard buttons of message boxes speak the user's language, as every other text does.
TEST(ProgramStart, StandardButtonsReadChinese) {
  ProgramStart start(uniqueName(), ProgramStart::Engine::None);
  start.setUp(*qApp);
  QMessageBox box(QMessageBox::Question, QStringLiteral("Vorn"), QStringLiteral("?"),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
  const struct {
    QMessageBox::StandardButton button;
    const char16_t* text;
  } cases[] = {
      {QMessageBox::Yes, u"是"}, {QMessageBox::No, u"否"}, {QMessageBox::Ok, u"确定"}, {QMessageBox::Cancel, u"取消"}};
  for (const auto& c : cases) {
    QString shown = box.button(c.button)->text();
    shown.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
    EXPECT_EQ(shown, QString::fromUtf16(c.text)) << int(c.button);
  }
  EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("HalvaringInfo"));
}

TEST(ProgramStart, SecondCopyIsTurnedAway) {
  const QString name = uniqueName();
  InstanceLock first(name);
  ASSERT_EQ(first.tryLock(), InstanceLock::Result::Acquired);
  ProgramStart second(name, ProgramStart::Engine::None);
  EXPECT_FALSE(second.claimInstance());
  first.release();
  ProgramStart third(name, ProgramStart::Engine::None);
  EXPECT_TRUE(third.claimInstance());
}
