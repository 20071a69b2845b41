#pragma once

// The agent's main window on a fresh install tree, with the command atoms and the close
// channel in a runtime folder of the test's own.

#include "agent/collection/collectionrunner.h"
#include "agent/shell/uagent.h"
#include "platform/atomtable.h"
#include "shared/installpaths.h"
#include "shared/profilefile.h"
#include "tests/agent/messageboxes.h"
#include "tests/common/loopbackserver.h"
#include "tests/common/testsupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class AgentFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_install.ok()) << m_install.error().toStdString();
    ASSERT_TRUE(m_runtime.isValid());
    // The close channel and the atoms meet in this folder, never in the user's own.
    m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    // The login autostart entry the settings window writes lands here, never in the user's own.
    m_oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", m_runtime.filePath(QStringLiteral("config")).toUtf8());
  }
  void TearDown() override {
    m_window.reset();
    qputenv("XDG_RUNTIME_DIR", m_oldRuntime);
    if (m_oldConfig.isNull())
      qunsetenv("XDG_CONFIG_HOME");
    else
      qputenv("XDG_CONFIG_HOME", m_oldConfig);
  }

  InstallPaths paths() const { return InstallPaths(m_install.dir()); }
  QString atomFolder() const { return m_runtime.path() + QStringLiteral("/vorn"); }

  void writeConfig(const QString& name, const QString& text) {
    writeFileBytes(m_install.path(QStringLiteral("Configuration/") + name), gbk(text));
  }
  void removeConfig(const QString& name) { QFile::remove(m_install.path(QStringLiteral("Configuration/") + name)); }
  ProfileFile config(const QString& name) const {
    return ProfileFile(m_install.path(QStringLiteral("Configuration/") + name));
  }

  TFrmVornCfg& window() {
    if (!m_window) {
      QDir().mkpath(atomFolder());
      TFrmVornCfg::Options options;
      options.atomFolder = atomFolder();
      m_window = std::make_unique<TFrmVornCfg>(paths(), options);
      m_window->setFileOpener([this](const QString& path) {
        m_opened << path;
        return true;
      });
    }
    return *m_window;
  }

  void post(const QString& name) {
    AtomTable table(atomFolder());
    ASSERT_TRUE(table.add(name)) << table.lastError().toStdString();
  }
  QStringList waitingAtoms() {
    AtomTable table(atomFolder());
    return table.names();
  }

  // Waits until the runner has nothing more to do.
  bool waitIdle(int ms = 30000) {
    QSignalSpy idle(window().runner(), &CollectionRunner::idle);
    return idle.wait(ms);
  }

  TestInstall m_install;
  QTemporaryDir m_runtime;
  QByteArray m_oldRuntime;
  QByteArray m_oldConfig;
  std::unique_ptr<TFrmVornCfg> m_window;
  QStringList m_opened;
};
