// Sites whose pages are made by their scripts: with RenderScripts=1 their pages are rendered
// before they are read, and every rule works on the rendered document as on a served one.
#include "agent/collection/sitetrial.h"
#include "tests/collection/runfixture.h"
#include "tests/collection/scriptsite.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

namespace {

using namespace Qt::Literals::StringLiterals;

// Outcome of one vornctl run: exitCode stays -1 when the process did not exit normally (killed,
// crashed or still running), and out and err hold its standard output and error decoded as UTF-8.
struct Result {
  int exitCode = -1;
  QString out;
  QString err;
};

// Fixture that serves a script-made news site from m_server, writes an install's configuration for
// it, and then reads the site either in-process (collect, trySite) or through the vornctl binary.
class RenderSiteTest : public RunFixture {
protected:
  // Serves a list page with count article links, each article i through ScriptSite::serveArticle
  // with dataDelayMs handed on, plus its picture at /img/i.jpg, so that every link the list gives
  // leads to a page and a picture.
  void serveSite(int count, int dataDelayMs = 0) {
    ScriptSite::serveList(m_server, u"/list.htm"_s, count);
    for (int i = 1; i <= count; ++i) {
      ScriptSite::serveArticle(m_server, i, {}, dataDelayMs);
      servePicture(i);
    }
  }
  // Picture bytes are made from i, so each article's picture differs and a copied file can be told
  // apart by name.
  void servePicture(int i) {
    LoopbackServer::Response r;
    r.body = pictureBytes("jpeg", i);
    r.contentType = "image/jpeg";
    m_server.set(u"/img/%1.jpg"_s.arg(i), r);
  }
  // Writes the three configuration files GBK-encoded under the install's Configuration folder;
  // renderScripts goes into the site section, parallel and timeoutSeconds become Parallel and
  // PageTimeout, and pictures are copied into the install's dl folder, which pictures() later
  // lists.
  void configure(const TestInstall& install, int renderScripts, int parallel = 4, int timeoutSeconds = 10) {
    auto write = [&](const QString& name, const QString& text) {
      writeFileBytes(install.path(u"Configuration/"_s + name), gbk(text));
    };
    write(u"ThreadWebs.ini"_s, ScriptSite::siteSection(url("/list.htm"), renderScripts));
    // Download=1 turns picture copying on; PictureLoadsOnlyWhenTheCatalogCopiesPictures overwrites
    // this file with Download=0 to check the opposite.
    write(u"GeneralIni.ini"_s,
          u"[AsciiDownload]\nDownload=1\n新闻=1\nDownloadUrl=%1\nUploadUrl=http://up.example\n"_s.arg(
              install.path("dl")));
    write(u"AcceptAndInsert.ini"_s,
          u"[AcceptInsert]\nParallel=%1\nPageTimeout=%2\n"_s.arg(parallel).arg(timeoutSeconds));
  }

  // Runs a SiteTrial of catalog 新闻 with the given rendering choice and returns what its finished
  // signal carried; the default AsSet keeps the RenderScripts value the configuration holds.
  CatalogTrial trySite(SiteTrial::Options::Rendering rendering = SiteTrial::Options::Rendering::AsSet) {
    SiteTrial trial(paths(), &m_browser);
    CatalogTrial result;
    // The lambda writes result and done by reference; both outlive the trial, which is destroyed
    // at return, so the connection cannot fire afterwards.
    bool done = false;
    QObject::connect(&trial, &SiteTrial::finished, [&](const CatalogTrial& t) {
      result = t;
      done = true;
    });
    SiteTrial::Options options;
    options.rendering = rendering;
    trial.start(u"新闻"_s, options);
    // qWaitFor runs the event loop, which both lets the trial work and serves its requests; after
    // 60 s the expectation fails and a default CatalogTrial is returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 60000));
    return result;
  }

  // Starts vornctl with --install before the given arguments, polls killWhen while it runs and
  // kills it the first time killWhen returns true, setting *killed only then; env lets a test drop
  // variables from the child's environment.
  Result vornctl(const TestInstall& install, const QStringList& args, const std::function<bool()>& killWhen = {},
                 bool* killed = nullptr, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VORN_VORNCTL), QStringList{"--install", install.dir()} + args);
    EXPECT_TRUE(p.waitForStarted(10000));
    QElapsedTimer clock;
    clock.start();
    // The site is served by this thread while vornctl runs.
    while (p.state() != QProcess::NotRunning && clock.elapsed() < 120000) {
      if (killWhen && killWhen()) {
        p.kill();
        p.waitForFinished(10000);
        if (killed) *killed = true;
        break;
      }
      // A 1 ms wait keeps the kill check close to each change in the server's hit counts while
      // still giving the event loop time to answer.
      QTest::qWait(1);
    }
    EXPECT_EQ(p.state(), QProcess::NotRunning) << "vornctl did not end";
    Result r;
    // Output is read only after the process has stopped, from what QProcess buffered; a kill or
    // crash maps to exit code -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
  }

  // Lists every file under the install's dl folder, subfolders included, by bare file name and
  // sorted, so two installs compare whatever order the directory gives.
  QStringList pictures(const TestInstall& install) {
    QStringList files;
    QDirIterator it(install.path("dl"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
      files << QFileInfo(it.next()).fileName();
    files.sort();
    return files;
  }
};

// With RenderScripts=0 the served list holds no links; zero hits on /list.htm.json show the list's
// script never ran, and the trial explains the empty result with reasonCode noLinks and a reason
// naming RenderScripts=1.
TEST_F(RenderSiteTest, ServedAsIsTheSiteYieldsNothingAndTheTrialSaysWhy) {
  serveSite(3);
  configure(m_install, 0);
  const CatalogRunSummary s = collect(u"新闻"_s);
  EXPECT_EQ(s.linksTaken, 0);
  EXPECT_TRUE(rows().isEmpty());
  EXPECT_EQ(m_server.hits("/list.htm.json"), 0) << "the served page ran no script";

  const CatalogTrial trial = trySite();
  ASSERT_EQ(trial.sites.size(), 1);
  EXPECT_FALSE(trial.sites[0].yields);
  EXPECT_FALSE(trial.sites[0].rendered);
  EXPECT_EQ(trial.sites[0].reasonCode, u"noLinks"_s) << trial.sites[0].reason.toStdString();
  EXPECT_TRUE(trial.sites[0].reason.contains(u"RenderScripts=1"_s)) << trial.sites[0].reason.toStdString();
}

// Five articles rendered: each row carries its title, the body text cut at the end marker without
// the navigation, and a picture path ending in its own number.
TEST_F(RenderSiteTest, RenderedEveryArticleArrivesWithItsTextCutAndPicture) {
  serveSite(5);
  configure(m_install, 1);
  const CatalogRunSummary s = collect(u"新闻"_s);
  EXPECT_EQ(s.linksTaken, 5);
  EXPECT_EQ(s.itemsStored, 5);
  const QList<QVariantMap> r = rows();
  ASSERT_EQ(r.size(), 5);
  for (int n = 0; n < 5; ++n) {
    // n runs 0..4, so i runs 5..1: row 0 is article 5.
    const int i = 5 - n; // newest first, as the list gives them
    EXPECT_EQ(r[n].value("title").toString(), ScriptSite::title(i));
    const QString content = r[n].value("content").toString();
    EXPECT_TRUE(content.contains(ScriptSite::bodyText(i))) << content.toStdString();
    EXPECT_FALSE(content.contains(u"【完】"_s)) << "the end marker cuts the body";
    EXPECT_FALSE(content.contains(u"导航"_s)) << "only the selected element is read";
    EXPECT_TRUE(r[n].value("Himage1").toString().endsWith(u"/%1.jpg"_s.arg(i)))
        << r[n].value("Himage1").toString().toStdString();
  }
  EXPECT_EQ(pictures(m_install).size(), 5);
  // The history keeps the newest title taken, title(5), and the range covers ids 1 to 5.
  EXPECT_EQ(history(url("/list.htm")), ScriptSite::title(5));
  EXPECT_EQ(ranges(), QStringList({"1-5"}));
  EXPECT_FALSE(m_browser.rendererRunning()) << "the renderer ends with the run";

  // The history works on rendered lists as on served ones.
  const CatalogRunSummary again = collect(u"新闻"_s);
  // The second run takes nothing because every link on the list is at or below the title the
  // history holds.
  EXPECT_EQ(again.linksTaken, 0);
  EXPECT_EQ(rows().size(), 5);
}

// The body's request answers long after the page went quiet otherwise: a request still
// pending keeps the page from being read.
TEST_F(RenderSiteTest, SlowAnswerOfAScriptIsWaitedFor) {
  // Each article's body data answers 1200 ms late.
  serveSite(2, 1200);
  configure(m_install, 1);
  collect(u"新闻"_s);
  const QList<QVariantMap> r = rows();
  ASSERT_EQ(r.size(), 2);
  // Rows follow the list, newest first: row 0 is article 2, row 1 article 1.
  EXPECT_TRUE(r[0].value("content").toString().contains(ScriptSite::bodyText(2)));
  EXPECT_TRUE(r[1].value("content").toString().contains(ScriptSite::bodyText(1)));
}

// A page is read before it has been quiet for a while only when nothing in it could change
// it any more: each of these pages fills its body a few hundred milliseconds after it has
// loaded, by a way that leaves its document untouched meanwhile.
TEST_F(RenderSiteTest, BodyMadeLateByAnyMeansOfThePageIsWaitedFor) {
  struct Case {
    const char* name;
    QString script;
  };
  // Wraps a script so it starts 200 ms after the load event, when loads it begins no longer count
  // as part of the page's loading.
  const auto afterLoad = [](const QString& script) {
    return u"addEventListener('load',function(){setTimeout(function(){"_s + script + u"},200);});"_s;
  };
  // Nine ways of calling fill late; each page defines fill to write its body text and the end
  // marker into the empty #body div.
  const QList<Case> cases = {
      {"timer chain: each timer sets the next",
       u"setTimeout(function(){setTimeout(function(){setTimeout(fill,150);},150);},150);"_s},
      {"animation frames, one asked for by the other",
       u"var n=0;(function f(){if(++n<12)requestAnimationFrame(f);else fill();})();"_s},
      {"promise chain after fetch, the answer's body slow to come",
       u"fetch('/api/chain.json').then(function(r){return r.json();})"
       ".then(function(d){return new Promise(function(ok){ok(d.next);});})"
       ".then(function(next){return fetch(next);}).then(function(r){return r.text();}).then(fill);"_s},
      {"XMLHttpRequest started from the load event",
       u"addEventListener('load',function(){var x=new XMLHttpRequest();x.open('GET','/api/late.json');"
       "x.onload=fill;x.send();});"_s},
      // Loads started once the page has loaded (a moment after its load event, when the
      // engine no longer counts them as part of the page's loading).
      {"picture put in after load, its onload fills",
       afterLoad(u"var i=document.createElement('img');i.onload=fill;i.src='/slow/1.jpg';"
                 "document.getElementById('nav').appendChild(i);"_s)},
      {"picture outside the document, its load listener fills",
       afterLoad(u"var i=new Image();i.src='/slow/2.jpg';i.addEventListener('load',fill);"_s)},
      {"script put in after load",
       afterLoad(u"var s=document.createElement('script');s.src='/slow/fill.js';document.body.appendChild(s);"_s)},
      {"frame of the page whose timers fill it", u"document.write('<iframe src=\"/frame.htm\"></iframe>');"_s},
      {"interval that fills at its fourth tick",
       u"var k=0,t=setInterval(function(){if(++k==4){clearInterval(t);fill();}},60);"_s},
  };
  const int count = int(cases.size());
  ScriptSite::serveList(m_server, u"/list.htm"_s, count);
  // Page i gets the script of case i-1, so a missing or empty row names the case that was read too
  // early.
  for (int i = 1; i <= count; ++i)
    page(u"/news/a%1.htm"_s.arg(i),
         u"<html><head><title>%1</title></head><body><div id=\"nav\">导航</div><div id=\"body\"></div>"
         "<script>function fill(){document.getElementById('body').innerHTML='<p>%2</p><p>【完】</p>';}</script>"
         "<script>%3</script></body></html>"_s.arg(ScriptSite::title(i), ScriptSite::bodyText(i), cases[i - 1].script));
  // Registers a response held back by delayMs, with bodyDelayMs handed to the server as well for
  // the case whose answer's body comes slowly.
  auto slow = [&](const QString& path, const QByteArray& body, const QByteArray& type, int delayMs,
                  int bodyDelayMs = 0) {
    LoopbackServer::Response r;
    r.body = body;
    r.contentType = type;
    r.delayMs = delayMs;
    r.bodyDelayMs = bodyDelayMs;
    m_server.set(path, r);
  };
  // The first answer names /api/chain2.json, which the promise chain fetches next before calling
  // fill.
  slow(u"/api/chain.json"_s, "{\"next\":\"/api/chain2.json\"}", "application/json", 50, 250);
  slow(u"/api/chain2.json"_s, "{}", "application/json", 50, 250);
  slow(u"/api/late.json"_s, "{}", "application/json", 500);
  slow(u"/slow/1.jpg"_s, pictureBytes("jpeg", 1), "image/jpeg", 300);
  slow(u"/slow/2.jpg"_s, pictureBytes("jpeg", 2), "image/jpeg", 300);
  slow(u"/slow/fill.js"_s, "fill();", "text/javascript", 300);
  // The frame's two 300 ms timers call fill on the parent page.
  page(u"/frame.htm"_s, u"<html><body><script>setTimeout(function(){setTimeout(function(){parent.fill();},300);},300);"
                        "</script></body></html>"_s);
  // One page at a time, so that no page's load waits for a connection another page holds.
  configure(m_install, 1, 1);

  // Rows are looked up by title below, not by position, so that each missing article is reported
  // with its case name.
  collect(u"新闻"_s);
  const QList<QVariantMap> r = rows();
  EXPECT_EQ(r.size(), count);
  for (int i = 1; i <= count; ++i) {
    const auto row = std::find_if(r.begin(), r.end(),
                                  [&](const QVariantMap& m) { return m.value("title") == ScriptSite::title(i); });
    // A page read without its body yields no row, so a missing title means that case was not
    // waited for.
    if (row == r.end()) {
      ADD_FAILURE() << cases[i - 1].name << ": not stored (read without its body)";
      continue;
    }
    EXPECT_TRUE(row->value("content").toString().contains(ScriptSite::bodyText(i)))
        << cases[i - 1].name << ": " << row->value("content").toString().toStdString();
  }
}

// writeConfig replaces GeneralIni.ini with Download=0; the rendered pages then must not load their
// pictures, so both picture paths stay at zero hits.
TEST_F(RenderSiteTest, PictureLoadsOnlyWhenTheCatalogCopiesPictures) {
  serveSite(2);
  configure(m_install, 1);
  writeConfig(u"GeneralIni.ini"_s, u"[AsciiDownload]\nDownload=0\n"_s);
  collect(u"新闻"_s);
  EXPECT_EQ(rows().size(), 2);
  EXPECT_EQ(m_server.hits("/img/1.jpg") + m_server.hits("/img/2.jpg"), 0);
}

// Article 2 never settles: its page times out after 3 s and yields no row, while articles 1 and 3
// are stored and all three links are still counted as taken.
TEST_F(RenderSiteTest, PageThatNeverSettlesEndsAtItsTimeOutAndTheRunGoesOn) {
  serveSite(3);
  // Article 2 fills its body, then loops for ever.
  ScriptSite::serveArticle(m_server, 2, u"<script>setTimeout(function(){for(;;){}},600);</script>"_s);
  configure(m_install, 1, 4, 3);
  QElapsedTimer clock;
  clock.start();
  const CatalogRunSummary s = collect(u"新闻"_s);
  // The whole run must stay under 25 s, so the stuck page ends at its 3 s time-out rather than
  // holding the run.
  EXPECT_LT(clock.elapsed(), 25000);
  EXPECT_EQ(s.linksTaken, 3);
  const QStringList titles = column(rows(), "title");
  EXPECT_TRUE(titles.contains(ScriptSite::title(1)));
  EXPECT_TRUE(titles.contains(ScriptSite::title(3)));
  EXPECT_FALSE(titles.contains(ScriptSite::title(2)));
}

// The tick text changes every 100 ms, so the page never settles; at the 3 s time-out it is read as
// it stands, body included.
TEST_F(RenderSiteTest, PageThatKeepsChangingIsReadAtItsTimeOutAsItStands) {
  serveSite(1);
  ScriptSite::serveArticle(m_server, 1,
                           u"<span id=\"tick\"></span><script>setInterval(function(){"
                           "document.getElementById('tick').textContent=Date.now();},100);</script>"_s);
  configure(m_install, 1, 4, 3);
  collect(u"新闻"_s);
  const QList<QVariantMap> r = rows();
  ASSERT_EQ(r.size(), 1);
  EXPECT_TRUE(r[0].value("content").toString().contains(ScriptSite::bodyText(1)));
}

// An animation that never ends only moves the page's elements about: it does not keep the
// page from being read until its time-out.
TEST_F(RenderSiteTest, EndlessAnimationDoesNotHoldThePageToItsTimeOut) {
  serveSite(1);
  ScriptSite::serveArticle(m_server, 1,
                           u"<div id=\"spin\"></div><script>(function f(t){"
                           "document.getElementById('spin').style.left=(t%100)+'px';requestAnimationFrame(f);})(0);"
                           "</script>"_s);
  // A 60 s time-out with a 30 s bound: had the animation held the page to its time-out, the
  // elapsed check would fail.
  configure(m_install, 1, 4, 60);
  QElapsedTimer clock;
  clock.start();
  collect(u"新闻"_s);
  EXPECT_LT(clock.elapsed(), 30000) << "the page was read at its time-out";
  const QList<QVariantMap> r = rows();
  ASSERT_EQ(r.size(), 1);
  EXPECT_TRUE(r[0].value("content").toString().contains(ScriptSite::bodyText(1)));
}

// The site's url is swapped to /start.htm, whose script replaces the location with the list; two
// links taken show the list was read after the script moved the page.
TEST_F(RenderSiteTest, RedirectMadeByAScriptIsFollowed) {
  serveSite(2);
  m_server.setPage("/start.htm", "<html><body><script>location.replace('/list.htm');</script></body></html>");
  configure(m_install, 1);
  writeConfig(u"ThreadWebs.ini"_s, ScriptSite::siteSection(url("/start.htm"), 1));
  const CatalogRunSummary s = collect(u"新闻"_s);
  EXPECT_EQ(s.linksTaken, 2);
  EXPECT_EQ(rows().size(), 2);
}

// The probe div collects each attempt's outcome as words, and the selector below makes the probe
// part of the stored content.
TEST_F(RenderSiteTest, PageCannotReadLocalFilesNorOpenWindows) {
  serveSite(1);
  m_server.setPage("/popup.htm", "<html><body>popup</body></html>");
  ScriptSite::serveArticle(
      m_server, 1,
      u"<div id=\"probe\"></div><iframe src=\"file:///etc/passwd\"></iframe><script>"
      "var p=document.getElementById('probe');"
      "var w=window.open('/popup.htm');p.textContent+=(w?' window-opened':' window-refused');"
      "fetch('file:///etc/passwd').then(function(r){return r.text();})"
      ".then(function(t){p.textContent+=' fetch-read '+t;},function(){p.textContent+=' fetch-refused';});"
      "try{var x=new XMLHttpRequest();x.open('GET','file:///etc/passwd',false);x.send();"
      "p.textContent+=' xhr-read '+x.responseText;}catch(e){p.textContent+=' xhr-refused';}"
      "</script>"_s);
  configure(m_install, 1);
  // The probe follows the body on the page: no end marker cuts it off.
  writeConfig(u"ThreadWebs.ini"_s, ScriptSite::siteSection(url("/list.htm"), 1)
                                       .replace(u"ContentSelector=#body"_s, u"ContentSelector=#body, #probe"_s)
                                       .replace(u"endText=【完】\n"_s, QString()));
  // With #probe selected and no end marker, the stored content holds the probe's words after the
  // body.
  collect(u"新闻"_s);
  const QList<QVariantMap> r = rows();
  ASSERT_EQ(r.size(), 1);
  const QString content = r[0].value("content").toString();
  EXPECT_TRUE(content.contains(u"window-refused"_s)) << content.toStdString();
  EXPECT_TRUE(content.contains(u"fetch-refused"_s)) << content.toStdString();
  EXPECT_TRUE(content.contains(u"xhr-refused"_s)) << content.toStdString();
  EXPECT_FALSE(content.contains(u"root:"_s)) << content.toStdString();
  EXPECT_EQ(m_server.hits("/popup.htm"), 0);
}

// The list's script tries to send the page to a local file; the page stays on the list, no site
// fails, and its single link yields one row.
TEST_F(RenderSiteTest, ScriptCannotMoveThePageToALocalFile) {
  m_server.setPage("/list.htm", "<html><body><a href=\"/news/a1.htm\">第1条新闻</a>"
                                "<script>location.href='file:///etc/passwd';</script></body></html>");
  ScriptSite::serveArticle(m_server, 1);
  servePicture(1);
  configure(m_install, 1);
  const CatalogRunSummary s = collect(u"新闻"_s);
  EXPECT_TRUE(s.failedSites.isEmpty()) << "the page stays where it was";
  EXPECT_EQ(rows().size(), 1);
}

// Drives a HiddenBrowser directly with a 100000-byte cap: the rendered document holds 200000
// characters of x, so DocumentComplete delivers an empty document with the size-cap failure.
TEST_F(RenderSiteTest, RenderedDocumentHasTheSizeCap) {
  m_server.setPage("/big.htm", "<html><body><div id=\"d\"></div><script>"
                               "document.getElementById('d').textContent='x'.repeat(200000);</script></body></html>");
  HiddenBrowser browser;
  browser.setMaxBytes(100000);
  browser.setRenderScripts(true);
  QSignalSpy done(&browser, &HiddenBrowser::DocumentComplete);
  browser.Navigate(url("/big.htm"));
  ASSERT_TRUE(done.wait(30000));
  // The document is the first argument of the first DocumentComplete emitted.
  const auto document = done.first().first().value<std::shared_ptr<const HtmlDocument>>();
  EXPECT_TRUE(document->isEmpty());
  EXPECT_EQ(document->failure(), u"page larger than the size cap"_s);
}

// The site is set to RenderScripts=0, so try exits 1; with --render it also reads the site
// rendered and reports the 3 links and, limited by --articles 2, the 2 bodies found only that way,
// naming the newest article's address.
TEST_F(RenderSiteTest, TryRenderNamesWhatOnlyTheScriptsMake) {
  serveSite(3);
  configure(m_install, 0);
  const Result r = vornctl(m_install, {"try", "新闻", "--render", "--articles", "2"});
  EXPECT_EQ(r.exitCode, 1) << "read as served, as the site is set, it yields nothing";
  EXPECT_TRUE(r.out.contains(u"此站点的内容由脚本生成，建议 RenderScripts=1"_s)) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains(u"links taken only after scripts run: 3"_s)) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains(u"bodies found only after scripts run: 2"_s)) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains(url("/news/a3.htm"))) << r.out.toStdString();
}

// Without any configuration, suggest on the script-made list proposes RenderScripts=1 with
// accordantText=/news/; on a plain page whose links are in the served HTML, a script alone does
// not bring that proposal.
TEST_F(RenderSiteTest, SuggestProposesRenderingWhenTheServedPageLacksTheLinks) {
  serveSite(6);
  const Result r = vornctl(m_install, {"suggest", url("/list.htm")});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains(u"RenderScripts=1"_s)) << r.out.toStdString() << r.err.toStdString();
  EXPECT_TRUE(r.out.contains(u"accordantText=/news/"_s)) << r.out.toStdString();

  m_server.setPage("/plain.htm", "<html><body><ul>"
                                 "<li><a href=\"/news/a1.htm\">第一条新闻的标题在这里</a></li>"
                                 "<li><a href=\"/news/a2.htm\">第二条新闻的标题在这里</a></li>"
                                 "<li><a href=\"/news/a3.htm\">第三条新闻的标题在这里</a></li>"
                                 "</ul><script>var unused=1;</script></body></html>");
  const Result plain = vornctl(m_install, {"suggest", url("/plain.htm")});
  EXPECT_FALSE(plain.out.contains(u"RenderScripts"_s)) << plain.out.toStdString();
}

// Over ssh or at login no display is reachable: vornctl renders off screen all the same.
TEST_F(RenderSiteTest, VornctlRendersWithoutADisplay) {
  // Removing DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM leaves the child no display to reach;
  // the run must still end with code 0 and the exact summary line.
  serveSite(2);
  configure(m_install, 1);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    env.remove(name);
  const Result r = vornctl(m_install, {"collect", "新闻"}, {}, nullptr, env);
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, "新闻: 2 links taken, 2 items stored, range 1-2 written, 2 pictures copied\n")
      << r.err.toStdString();
}

// What a run leaves, for comparing two installs.
QList<QVariantMap> comparableRows(const TestInstall& install) {
  // Drops getdate and gettime and writes the install folder as <install> in string values, so rows
  // of two installs compare equal.
  QList<QVariantMap> result;
  StoreProbe store(install.path("tremcollection.dat"));
  // Each row is taken by value so it can be edited before it is kept.
  for (QVariantMap row : store.tableRows(u"新闻"_s)) {
    row.remove("getdate");
    row.remove("gettime");
    for (auto it = row.begin(); it != row.end(); ++it)
      if (it->typeId() == QMetaType::QString) *it = it->toString().replace(install.dir(), "<install>");
    result << row;
  }
  return result;
}

// A complete run into a separate install whole gives the expected rows and pictures; a second run
// into m_install is killed partway and then rerun, and must end exactly as whole did.
TEST_F(RenderSiteTest, KilledRenderedRunIsCompletedByTheNextRun) {
  constexpr int kCount = 12;
  serveSite(kCount, 100);
  TestInstall whole;
  configure(whole, 1);
  const Result full = vornctl(whole, {"collect", "新闻"});
  ASSERT_EQ(full.exitCode, 0) << full.err.toStdString();
  // Standard error of a rendered run reports the peak memory with the renderer.
  EXPECT_TRUE(full.err.contains(u"memory with the renderer: peak"_s)) << full.err.toStdString();
  const QList<QVariantMap> expected = comparableRows(whole);
  ASSERT_EQ(expected.size(), kCount);

  configure(m_install, 1);
  const int before = m_server.hits("/api/a1.json");
  int bodies = 0;
  bool killed = false;
  // The kill predicate sums the hits on every article's /api json, from both runs, and is checked
  // on each poll.
  vornctl(
      m_install, {"collect", "新闻"},
      [&] {
        bodies = 0;
        for (int i = 1; i <= kCount; ++i)
          bodies += m_server.hits(u"/api/a%1.json"_s.arg(i));
        return bodies - before >= 4 + kCount;
      },
      &killed);
  ASSERT_TRUE(killed) << "the run ended before the kill";
  // Fewer rows than kCount after the kill show it left work for the rerun.
  EXPECT_LT(comparableRows(m_install).size(), kCount) << "the kill came too late to leave anything undone";

  // The rerun must leave the same rows, <install> paths included, and the same picture file names
  // as the uninterrupted run.
  const Result rerun = vornctl(m_install, {"collect", "新闻"});
  ASSERT_EQ(rerun.exitCode, 0) << rerun.err.toStdString();
  EXPECT_EQ(comparableRows(m_install), expected);
  EXPECT_EQ(pictures(m_install), pictures(whole));
}

} // namespace
