#pragma once

#include "platform/instancelock.h"

#include <QString>

class QCoreApplication;
class QTranslator;

// What every program of the suite does before its first window: the engine rules that must
// hold before the application object exists, one running copy per user, the application's
// names, and Qt's own Chinese texts for the standard buttons ("确定", "取消", "是", "否").
//
//   ProgramStart start(u"Halvaring-Vorn2.01"_s, ProgramStart::Engine::WebEngine);
//   if (!start.claimInstance()) return 0;
//   QApplication app(argc, argv);
//   start.setUp(app);
class ProgramStart {
public:
  enum class Engine {
    None,
    WebEngine // the program shows pages in Qt WebEngine
  };

  // Applies the engine rules at once, so construct it before the application object.
  ProgramStart(QString instanceName, Engine engine);
  ~ProgramStart();
  ProgramStart(const ProgramStart&) = delete;
  ProgramStart& operator=(const ProgramStart&) = delete;

  // False when another copy of the program holds the instance lock: the program ends at once,
  // silently. A runtime folder that cannot be used lets the program run without the lock.
  [[nodiscard]] bool claimInstance();

  // Names the application and installs the Chinese translation of Qt's own texts. Called once
  // the application object exists.
  void setUp(QCoreApplication& app);

  // The engine rules alone, for a program that keeps no instance lock: before the
  // application object exists.
  static void applyEngineRules(Engine engine);

  // Keeps the warnings Qt's PostgreSQL driver prints on its own (a statement it cannot free
  // once the server has gone, ...) off stderr, where the program's own message about the lost
  // server says it once: they go to the category "vorn.platform.sqldriver" at debug level,
  // shown with QT_LOGGING_RULES="vorn.platform.sqldriver.debug=true". Every other message goes
  // where it went. setUp() installs it; a program without windows calls it at its start.
  static void installMessageHandler();

  // Installs qtbase_zh_CN from Qt's translation folder; false when it is not there.
  static bool installQtTranslation(QCoreApplication& app);

  static inline const QString kOrganization = QStringLiteral("HalvaringInfo");

private:
  QString m_instanceName;
  InstanceLock m_lock;
};
