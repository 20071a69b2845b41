#include "platform/programstart.h"

#include "platform/platformlog.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <unistd.h>

ProgramStart::ProgramStart(QString instanceName, Engine engine)
    : m_instanceName(std::move(instanceName)), m_lock(m_instanceName) {
  applyEngineRules(engine);
}

void ProgramStart::applyEngineRules(Engine engine) {
  if (engine == Engine::WebEngine) {
    // The page views share their drawing contexts with the windows.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The engine refuses to run as root inside its own sandbox.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
      qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
}

ProgramStart::~ProgramStart() = default;

bool ProgramStart::claimInstance() {
  const InstanceLock::Result result = m_lock.tryLock();
  if (result == InstanceLock::Result::Failed)
    qCWarning(lcPlatform) << "running without the instance lock:" << m_lock.lastError();
  return result != InstanceLock::Result::HeldByOther;
}

void ProgramStart::setUp(QCoreApplication& app) {
  QCoreApplication::setOrganizationName(kOrganization);
  QCoreApplication::setApplicationName(m_instanceName);
  installQtTranslation(app);
}

bool ProgramStart::installQtTranslation(QCoreApplication& app) {
  auto* translator = new QTranslator(&app);
  if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    qCWarning(lcPlatform) << "Qt's Chinese translation qtbase_zh_CN.qm was not found; standard buttons stay English";
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}
