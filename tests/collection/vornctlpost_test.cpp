// vornctl post: a command atom from the command line, into a runtime folder of the test's own.
#include "platform/atomtable.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct Result {
  int exitCode = -1;
  QString out;
  QString err;
};

// Each test points XDG_RUNTIME_DIR at its own temporary folder. The atom table that vornctl posts
// into is therefore made fresh under <runtime>/vorn.
class VornctlPostTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(m_runtime.isValid()); }

  // Starts vornctl with XDG_RUNTIME_DIR at runtime (the test's folder by default).
  std::unique_ptr<QProcess> start(const QStringList& args, const QString& runtime = {}) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An empty runtime argument means the test's own folder. A non-empty one lets a case point
    // elsewhere, such as at a plain file.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.isEmpty() ? m_runtime.path() : runtime);
    p->setProcessEnvironment(env);
    p->start(QStringLiteral(VORN_VORNCTL), args);
    return p;
  }
  // Waits up to 60 seconds. An abnormal exit maps to -1, so it cannot pass for one of the expected
  // codes.
  static Result finish(QProcess& p) {
    EXPECT_TRUE(p.waitForFinished(60000));
    Result r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
  }
  Result vornctl(const QStringList& args, const QString& runtime = {}) { return finish(*start(args, runtime)); }

  QTemporaryDir m_runtime;
};

// Posts are counted per name without regard to case: Get and then get give 2 waiting, and looking
// up GET also returns 2. An --install folder that does not exist changes nothing.
TEST_F(VornctlPostTest, PostsIntoTheUsersAtomTable) {
  const Result first = vornctl({"post", "全部资源Get"});
  ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
  EXPECT_EQ(first.out, "全部资源Get: posted, 1 waiting\n");
  // The table belongs to the user, not to an install tree.
  const Result second = vornctl({"--install", m_runtime.filePath("nowhere"), "post", "全部资源get"});
  ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
  EXPECT_EQ(second.out, "全部资源get: posted, 2 waiting\n");

  AtomTable table(m_runtime.path() + "/vorn");
  ASSERT_TRUE(table.isOpen()) << table.lastError().toStdString();
  EXPECT_EQ(table.refs("全部资源GET"), std::optional<int>(2));
}

// All eight processes are started before any is waited on, so their posts can overlap; the count
// must still be exactly eight.
TEST_F(VornctlPostTest, PostsAtTheSameMomentAreAllCounted) {
  constexpr int posts = 8;
  std::vector<std::unique_ptr<QProcess>> running;
  for (int i = 0; i < posts; ++i)
    running.push_back(start({"post", "N18Click"}));
  for (auto& p : running) {
    const Result r = finish(*p);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  }
  AtomTable table(m_runtime.path() + "/vorn");
  ASSERT_TRUE(table.isOpen());
  EXPECT_EQ(table.refs("N18Click"), std::optional<int>(posts));
}

TEST_F(VornctlPostTest, NothingToPostOrNoTableGivesAMessageAndFailure) {
  const QString file = m_runtime.filePath("plain");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  struct Case {
    const char* what;
    QStringList args;
    QString runtime;
    int exitCode;
    QString message;
  };
  const Case cases[] = {
      {"no command", {"post"}, {}, 2, "usage: vornctl post <command>"},
      {"empty command", {"post", ""}, {}, 2, "usage: vornctl post <command>"},
      {"two commands", {"post", "Config", "ViewErrLog"}, {}, 2, "usage: vornctl post <command>"},
      {"no runtime folder", {"post", "Config"}, file, 1, "vornctl: cannot post Config: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = vornctl(c.args, c.runtime);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
  }
  EXPECT_TRUE(vornctl({"post", "Config"}, file).err.contains(file + "/vorn"));
  // The usage failures ran against the test's own folder, and none of them may have created the
  // table file there.
  EXPECT_FALSE(QFileInfo::exists(m_runtime.path() + "/vorn/atoms.sqlite")) << "a refused call posts nothing";
}

} // namespace
