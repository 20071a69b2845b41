#include "platform/programstart.h"

#include "platform/platformlog.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>

#include <unistd.h>

namespace {

QtMessageHandler s_previousHandler = nullptr;

// Whether a message is a warning of Qt's PostgreSQL driver. Its warnings come through
// qWarning, in the default category in this Qt and in "qt.sql.postgresql" in later ones,
// and every one names the driver or the statement it could not free.
bool fromPostgresDriver(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtWarningMsg) return false;
  const QLatin1StringView category(context.category ? context.category : "");
  if (category.startsWith(QLatin1StringView("qt.sql.postgresql"))) return true;
  if (!category.isEmpty() && category != QLatin1StringView("default")) return false;
  return message.startsWith(QLatin1StringView("QPSQL")) ||
         message.startsWith(QLatin1StringView("Unable to free statement"));
}

void routeMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (fromPostgresDriver(type, context, message)) {
    qCDebug(lcSqlDriver).noquote() << message;
    return;
  }
  if (s_previousHandler) s_previousHandler(type, context, message);
}

} // namespace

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

void ProgramStart::installMessageHandler() {
  // Installed twice, it still hands every other message to the handler before it, once.
  const QtMessageHandler previous = qInstallMessageHandler(routeMessage);
  if (previous != routeMessage) s_previousHandler = previous;
}

void ProgramStart::setUp(QCoreApplication& app) {
  installMessageHandler();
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
