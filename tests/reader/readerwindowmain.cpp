// main() of the window tests: the record view's engine must be prepared before the
// application exists, and runs without a sandbox or GPU on test machines.
#include "platform/programstart.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
  // The command atoms the window posts and the close requests it sends stay in a runtime
  // folder of the tests' own, never reaching an agent the user runs.
  QTemporaryDir runtime;
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
  // The per-user settings (the tip of the day's IFShow) go to a folder of the test's own, for
  // the window and the programs it starts.
  QTemporaryDir userConfig;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(userConfig.path()));
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, userConfig.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, userConfig.path());
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  // The message boxes the tests answer show Qt's own Chinese texts, as in the program.
  ProgramStart::installQtTranslation(app);
  return RUN_ALL_TESTS();
}
