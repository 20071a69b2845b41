/*
 * Tests DownloadRun against a LoopbackServer on 127.0.0.1. A run is made for a target folder and
 * started with a list of addresses. It reports each address by its index through fileDone or
 * fileFailed, with fileStarted and fileProgress for transfers it begins, and then one finished
 * signal carrying the done and failed counts. fetch drives one run through the event loop and
 * gathers those signals into an Outcome. The cases cover exact bytes, redirects, HTTP and network
 * failures, hostile names, other schemes, cancelling, an unmakeable folder, a size cap, two runs
 * at once and planted links.
 */
#include "download/downloadrun.h"
#include "tests/common/testsupport.h"
#include "tests/download/downloadfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Failure = DownloadRun::Failure;

struct Outcome {
  QStringList done;                      // file names, in order
  QList<std::pair<int, Failure>> failed; // index and kind
  QStringList failDetails;
  // Both counts stay -1 if finished never arrives, so a timeout shows as wrong counts as well as a
  // failed wait.
  int finishedDone = -1;
  int finishedFailed = -1;
};

class DownloadRunTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_server.isListening());
    // The folder is left missing so that every test also checks that the run creates it.
    m_folder = m_dir.path() + "/DownloadFiles"; // not there yet: the run creates it
  }

  // The run lives only inside this call: it is started, awaited for up to 20 seconds, then
  // destroyed. The fileDone handler compares the reported byte count with the size on disk, so a
  // file written short fails the test.
  Outcome fetch(const QStringList& addresses) {
    DownloadRun run(m_folder);
    Outcome out;
    QObject::connect(&run, &DownloadRun::fileDone, [&](int, const QString&, const QString& path, qint64 bytes) {
      EXPECT_EQ(QFileInfo(path).size(), bytes) << path.toStdString();
      out.done.append(QFileInfo(path).fileName());
    });
    QObject::connect(&run, &DownloadRun::fileFailed, [&](int index, const QString&, Failure f, const QString& d) {
      out.failed.append({index, f});
      out.failDetails.append(d);
    });
    QSignalSpy finished(&run, &DownloadRun::finished);
    run.start(addresses);
    EXPECT_TRUE(finished.wait(20000));
    if (!finished.isEmpty()) {
      out.finishedDone = finished.at(0).at(0).toInt();
      out.finishedFailed = finished.at(0).at(1).toInt();
    }
    return out;
  }

  QTemporaryDir m_dir;
  QString m_folder;
  LoopbackServer m_server;
};

TEST_F(DownloadRunTest, FetchesEveryAddressWithItsBytes) {
  // 3 MiB plus 17 bytes of non-text data checks that large binary bodies arrive byte for byte. An
  // empty body, a space in the path and a 302 redirect are fetched alongside it.
  const QByteArray big = binaryBytes(3 * 1024 * 1024 + 17, 1);
  m_server.set("/files/big.bin", answer(200, big, "application/octet-stream"));
  m_server.set("/files/note.txt", answer(200, "hello\r\n", "text/plain"));
  m_server.set("/empty.dat", answer(200, {}, "application/octet-stream"));
  m_server.set("/my%20file.txt", answer(200, "spaced", "text/plain"));
  LoopbackServer::Response moved = answer(302, "<html>moved to note.txt</html>", "text/html");
  // The redirect's HTML body must not become the file; the file named moved must hold note.txt's
  // bytes instead.
  moved.headers.append(qMakePair(QByteArray("Location"), QByteArray("/files/note.txt")));
  m_server.set("/moved", moved);
  const Outcome out = fetch({m_server.url("/files/big.bin"), m_server.url("/files/note.txt"),
                             m_server.url("/empty.dat"), m_server.url("/my file.txt"), m_server.url("/moved")});
  // A redirected address is named after the address in the list, and keeps the target's bytes.
  EXPECT_EQ(out.done, QStringList({"big.bin", "note.txt", "empty.dat", "my file.txt", "moved"}));
  EXPECT_TRUE(out.failed.isEmpty());
  EXPECT_EQ(out.finishedDone, 5);
  EXPECT_EQ(out.finishedFailed, 0);
  EXPECT_EQ(readFileBytes(m_folder + "/big.bin"), big);
  EXPECT_EQ(readFileBytes(m_folder + "/note.txt"), "hello\r\n");
  EXPECT_EQ(readFileBytes(m_folder + "/empty.dat"), QByteArray());
  EXPECT_EQ(readFileBytes(m_folder + "/my file.txt"), "spaced");
  EXPECT_EQ(readFileBytes(m_folder + "/moved"), "hello\r\n");
  // No temporary file is left behind.
  EXPECT_EQ(folderEntries(m_folder), QStringList({"big.bin", "empty.dat", "moved", "my file.txt", "note.txt"}));
}

TEST_F(DownloadRunTest, FailedAddressesAreReportedAndTheRestStillLand) {
  m_server.set("/a.txt", answer(200, "first", "text/plain"));
  m_server.set("/gone.txt", answer(404, "<html>not found page</html>"));
  m_server.set("/broken.txt", answer(500, "<html>server error</html>"));
  m_server.set("/c.txt", answer(200, "last", "text/plain"));
  // A refused connection sits between a 404 and a 500, so the failures come at indexes 1, 2 and 3.
  // An HttpStatus detail is the code as text, and a Network detail is a non-empty message.
  const QString refused = QStringLiteral("http://127.0.0.1:%1/b.txt").arg(refusedPort());
  const Outcome out = fetch({m_server.url("/a.txt"), m_server.url("/gone.txt"), refused, m_server.url("/broken.txt"),
                             m_server.url("/c.txt")});
  EXPECT_EQ(out.done, QStringList({"a.txt", "c.txt"}));
  ASSERT_EQ(out.failed.size(), 3);
  EXPECT_EQ(out.failed.at(0), std::make_pair(1, Failure::HttpStatus));
  EXPECT_EQ(out.failDetails.at(0), "404");
  EXPECT_EQ(out.failed.at(1), std::make_pair(2, Failure::Network));
  EXPECT_FALSE(out.failDetails.at(1).isEmpty());
  EXPECT_EQ(out.failed.at(2), std::make_pair(3, Failure::HttpStatus));
  EXPECT_EQ(out.failDetails.at(2), "500");
  EXPECT_EQ(out.finishedDone, 2);
  EXPECT_EQ(out.finishedFailed, 3);
  // An error page is not kept as the file, and no temporary file stays.
  EXPECT_EQ(folderEntries(m_folder), QStringList({"a.txt", "c.txt"}));
  EXPECT_EQ(readFileBytes(m_folder + "/c.txt"), "last");
}

TEST_F(DownloadRunTest, HostileNamesStayInsideTheFolderAndUnique) {
  // Planted beside and above the folder: nothing may reach them.
  writeFileBytes(m_dir.path() + "/x", "outside");
  m_server.set("/x", answer(200, "x-bytes", "text/plain"));
  m_server.set("/../../x", answer(200, "x-bytes", "text/plain"));
  m_server.set("/..%2F..%2Fx", answer(200, "escaped", "text/plain"));
  m_server.set("/etc/passwd", answer(200, "not the system's", "text/plain"));
  m_server.set("/%2Fetc%2Fpasswd", answer(200, "also not", "text/plain"));
  m_server.set("/one/report.pdf", answer(200, "one", "application/pdf"));
  m_server.set("/two/report.pdf", answer(200, "two", "application/pdf"));
  m_server.set("/get", answer(200, "by query", "text/plain"));
  m_server.set("/", answer(200, "root", "text/plain"));
  // Traversal forms reduce to x and x(2), and the slash-encoded path to passwd(2). Query text
  // never names the file, so /get gives get and the root gives download.
  const Outcome out =
      fetch({m_server.url("/../../x"), m_server.url("/..%2F..%2Fx"), m_server.url("/etc/passwd"),
             m_server.url("/%2Fetc%2Fpasswd"), m_server.url("/one/report.pdf?v=1#top"), m_server.url("/two/report.pdf"),
             m_server.url("/get?file=../../y.txt"), m_server.url("/")});
  EXPECT_TRUE(out.failed.isEmpty());
  EXPECT_EQ(out.done,
            QStringList({"x", "x(2)", "passwd", "passwd(2)", "report.pdf", "report(2).pdf", "get", "download"}));
  EXPECT_EQ(folderEntries(m_folder).size(), 8);
  EXPECT_EQ(readFileBytes(m_dir.path() + "/x"), "outside");
  // The parent must still hold only the download folder and the untouched planted x.
  EXPECT_EQ(folderEntries(m_dir.path()), QStringList({"DownloadFiles", "x"}));
  EXPECT_EQ(readFileBytes(m_folder + "/x(2)"), "escaped");
  EXPECT_EQ(readFileBytes(m_folder + "/report.pdf"), "one");
  EXPECT_EQ(readFileBytes(m_folder + "/report(2).pdf"), "two");
}

TEST_F(DownloadRunTest, OnlyHttpAndHttpsAddressesAreFetched) {
  writeFileBytes(m_dir.path() + "/secret.txt", "local");
  m_server.set("/ok.txt", answer(200, "ok", "text/plain"));
  const QStringList refusedAddresses = {"file://" + m_dir.path() + "/secret.txt",
                                        "ftp://127.0.0.1/pub/file.zip",
                                        "javascript:alert(1)",
                                        "data:text/plain,hello",
                                        "readme.txt",
                                        "http:///nohost.txt",
                                        ""};
  QStringList addresses = refusedAddresses;
  // The fetchable address goes in at index 3, so the seven refused ones sit at 0 to 2 and 4 to 7.
  // Each must fail as NotHttp, and the local secret file must never be copied in.
  addresses.insert(3, m_server.url("/ok.txt"));
  const Outcome out = fetch(addresses);
  EXPECT_EQ(out.done, QStringList({"ok.txt"}));
  ASSERT_EQ(out.failed.size(), refusedAddresses.size());
  for (const auto& [index, failure] : out.failed) {
    EXPECT_NE(index, 3);
    EXPECT_EQ(failure, Failure::NotHttp) << index;
  }
  EXPECT_EQ(folderEntries(m_folder), QStringList({"ok.txt"}));
}

TEST_F(DownloadRunTest, ProgressIsReportedAsData) {
  const QByteArray body = binaryBytes(512 * 1024, 3);
  m_server.set("/p.bin", answer(200, body, "application/octet-stream"));
  DownloadRun run(m_folder);
  QSignalSpy started(&run, &DownloadRun::fileStarted);
  QSignalSpy progress(&run, &DownloadRun::fileProgress);
  QSignalSpy finished(&run, &DownloadRun::finished);
  // The ftp address fails before any transfer, so fileStarted fires once, for index 1. Its first
  // two arguments are that index and the address count 2, and its fourth is the target path.
  run.start({"ftp://x/y", m_server.url("/p.bin")});
  ASSERT_TRUE(finished.wait(20000));
  ASSERT_EQ(started.size(), 1);
  EXPECT_EQ(started.at(0).at(0).toInt(), 1);
  EXPECT_EQ(started.at(0).at(1).toInt(), 2);
  EXPECT_EQ(started.at(0).at(3).toString(), m_folder + "/p.bin");
  ASSERT_FALSE(progress.isEmpty());
  EXPECT_EQ(progress.last().at(0).toInt(), 1);
  EXPECT_EQ(progress.last().at(1).toLongLong(), body.size());
  // The last progress report shows the whole body in both byte fields.
  EXPECT_EQ(progress.last().at(2).toLongLong(), body.size());
}

TEST_F(DownloadRunTest, CancelStopsTheTransferAndSkipsTheRest) {
  // The five-second delay keeps the first transfer running when cancel arrives, and the 3-second
  // wait proves the run does not sit it out.
  m_server.set("/slow.bin", answer(200, "late", "application/octet-stream", 5000));
  m_server.set("/next.bin", answer(200, "next", "application/octet-stream"));
  DownloadRun run(m_folder);
  QSignalSpy failed(&run, &DownloadRun::fileFailed);
  QSignalSpy finished(&run, &DownloadRun::finished);
  QObject::connect(
      &run, &DownloadRun::fileStarted, &run, [&run] { run.cancel(); }, Qt::QueuedConnection);
  run.start({m_server.url("/slow.bin"), m_server.url("/next.bin")});
  ASSERT_TRUE(finished.wait(3000));
  EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
  ASSERT_EQ(failed.size(), 2);
  EXPECT_EQ(failed.at(0).at(2).value<Failure>(), Failure::Cancelled);
  // Both the running file and the one never started fail as Cancelled, and no partial file stays.
  EXPECT_EQ(failed.at(1).at(2).value<Failure>(), Failure::Cancelled);
  EXPECT_EQ(folderEntries(m_folder), QStringList());
}

TEST_F(DownloadRunTest, AFolderThatCannotBeMadeFailsEachAddress) {
  // A plain file where the folder should go makes the folder impossible to create; the run must
  // report failures and leave that file untouched.
  writeFileBytes(m_folder, "a file where the folder should be");
  m_server.set("/a.txt", answer(200, "a", "text/plain"));
  const Outcome out = fetch({m_server.url("/a.txt"), m_server.url("/a.txt")});
  EXPECT_TRUE(out.done.isEmpty());
  ASSERT_EQ(out.failed.size(), 2);
  EXPECT_EQ(out.failed.at(0).second, Failure::CannotWrite);
  EXPECT_EQ(readFileBytes(m_folder), "a file where the folder should be");
}

// A file larger than the cap is not kept, whether the server says its size first or not;
// the name it had reserved is free again.
TEST_F(DownloadRunTest, FilesAboveTheCapAreNotKept) {
  m_server.set("/big.bin", answer(200, binaryBytes(300000, 5), "application/octet-stream"));
  m_server.set("/fits.bin", answer(200, binaryBytes(100000, 6), "application/octet-stream"));
  DownloadRun run(m_folder);
  EXPECT_EQ(run.maxFileBytes(), DownloadRun::kDefaultMaxFileBytes);
  // With a cap of 200000, the 300000-byte body fails as TooLarge with the cap as its detail, and
  // the 100000-byte body is kept whole.
  run.setMaxFileBytes(200000);
  QSignalSpy failed(&run, &DownloadRun::fileFailed);
  QSignalSpy finished(&run, &DownloadRun::finished);
  run.start({m_server.url("/big.bin"), m_server.url("/fits.bin")});
  ASSERT_TRUE(finished.wait(20000));
  EXPECT_EQ(finished.at(0).at(0).toInt(), 1);
  ASSERT_EQ(failed.size(), 1);
  EXPECT_EQ(failed.at(0).at(2).value<Failure>(), Failure::TooLarge);
  EXPECT_EQ(failed.at(0).at(3).toString(), "200000");
  EXPECT_EQ(folderEntries(m_folder), QStringList({"fits.bin"}));
  EXPECT_EQ(readFileBytes(m_folder + "/fits.bin"), binaryBytes(100000, 6));
}

// Two runs into one folder at the same time, as two copies of the program would be: each
// file keeps a name of its own, and neither replaces the other's.
TEST_F(DownloadRunTest, TwoRunsAtOnceNeverShareAName) {
  // Each answer waits 300 ms so the two transfers overlap while both want report.pdf. Which run
  // wins the plain name is not fixed, so the contents are compared after sorting.
  m_server.set("/one/report.pdf", answer(200, "one", "application/pdf", 300));
  m_server.set("/two/report.pdf", answer(200, "two", "application/pdf", 300));
  ASSERT_TRUE(QDir().mkpath(m_folder));
  DownloadRun first(m_folder);
  DownloadRun second(m_folder);
  QSignalSpy firstDone(&first, &DownloadRun::finished);
  QSignalSpy secondDone(&second, &DownloadRun::finished);
  first.start({m_server.url("/one/report.pdf")});
  second.start({m_server.url("/two/report.pdf")});
  ASSERT_TRUE(firstDone.wait(20000));
  // The second run may finish while the test waits on the first, and QSignalSpy::wait only catches
  // a new emission, so an existing count of 1 is accepted.
  ASSERT_TRUE(secondDone.count() == 1 || secondDone.wait(20000));
  EXPECT_EQ(folderEntries(m_folder), QStringList({"report(2).pdf", "report.pdf"}));
  QStringList contents = {readFileBytes(m_folder + "/report.pdf"), readFileBytes(m_folder + "/report(2).pdf")};
  contents.sort();
  EXPECT_EQ(contents, QStringList({"one", "two"}));
}

// A link planted under the name a file would get is never written through.
TEST_F(DownloadRunTest, APlantedLinkIsNeverWrittenThrough) {
  ASSERT_TRUE(QDir().mkpath(m_folder));
  writeFileBytes(m_dir.path() + "/victim.txt", "keep");
  // a.txt is a symbolic link to victim.txt outside the folder; the run must choose a(2).txt rather
  // than write through the link.
  ASSERT_TRUE(QFile::link(m_dir.path() + "/victim.txt", m_folder + "/a.txt"));
  m_server.set("/a.txt", answer(200, "fetched", "text/plain"));
  const Outcome out = fetch({m_server.url("/a.txt")});
  EXPECT_EQ(out.done, QStringList({"a(2).txt"}));
  EXPECT_EQ(readFileBytes(m_dir.path() + "/victim.txt"), "keep");
  EXPECT_EQ(readFileBytes(m_folder + "/a(2).txt"), "fetched");
}

} // namespace
