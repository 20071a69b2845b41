// main() of the window tests: the page view's engine is prepared before the application
// exists and runs without a sandbox or GPU on test machines.
#include "platform/programstart.h"
#include "platform/webpagerenderer.h"
#include "sitedesk/pagepicker.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  PagePicker::registerScheme();
  QApplication app(argc, argv);
  // The question boxes the tests answer show Qt's own Chinese texts, as in the program.
  ProgramStart::installQtTranslation(app);
  WebPageRenderer::installAsDefault();
  return RUN_ALL_TESTS();
}
