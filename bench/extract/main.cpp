// How well and how fast the body of an article is found on real saved pages.
//
//   extract_bench [CORPUS] [--vornctl PATH] [--no-score]
//       scores `vornctl suggest --body` with CORPUS/score.py (mean F1 over all pages and
//       over the Chinese ones), then times the gumbo parse and the detection of every page
//   extract_bench --print FILE
//       prints the body found on one saved page (a quick look while working on the rules)
//
// CORPUS defaults to shared/corpus beside the source tree (../shared/corpus), or beside a
// folder above it when the tree is a worktree further down.
#include "platform/bodydetection.h"
#include "platform/hiddenbrowser.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace {

// The Chinese pages of the corpus.
const QStringList kChinese = {QStringLiteral("gmw"), QStringLiteral("qq"), QStringLiteral("pixnet")};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QString readPage(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return decodePage(file.readAll(), QString());
}

int printBody(const QString& path) {
  const QString html = readPage(path);
  const HtmlDocument document(html, QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString());
  const DetectedBody body = BodyDetection::detect(document);
  std::fputs(body.text.toUtf8().constData(), stdout);
  std::fputs("\n", stdout);
  std::fprintf(stderr, "%s (%s), %lld elements left out\n", body.how.toUtf8().constData(),
               body.code.toUtf8().constData(), static_cast<long long>(body.region.removed.size()));
  return body.found() ? 0 : 1;
}

// Runs score.py and prints its summary, the Chinese pages' mean and the weakest pages.
bool score(const QString& corpus, const QString& vornctl) {
  QProcess p;
  p.setProgram(QStringLiteral("python3"));
  p.setArguments({QDir(corpus).filePath(QStringLiteral("score.py")), vornctl, QStringLiteral("suggest"),
                  QStringLiteral("--body")});
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start();
  if (!p.waitForFinished(-1) || p.exitCode() != 0) {
    std::fprintf(stderr, "extract_bench: score.py failed (%s)\n", p.errorString().toUtf8().constData());
    return false;
  }
  const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
  static const QRegularExpression row(QStringLiteral("^([0-9.]+)\\s+P ([0-9.]+)\\s+R ([0-9.]+)\\s+(\\S+)$"));
  struct Page {
    double f1;
    QString name;
  };
  std::vector<Page> pages;
  double chineseSum = 0;
  int chinese = 0;
  for (const QString& line : lines) {
    const QRegularExpressionMatch m = row.match(line.trimmed());
    if (m.hasMatch()) {
      pages.push_back({m.captured(1).toDouble(), m.captured(4)});
      if (kChinese.contains(m.captured(4))) {
        chineseSum += pages.back().f1;
        ++chinese;
      }
    } else if (line.startsWith(QLatin1String("pages "))) {
      std::printf("score.py: %s\n", line.toUtf8().constData());
    }
  }
  if (pages.empty()) return false;
  double sum = 0;
  for (const Page& page : pages)
    sum += page.f1;
  std::printf("mean F1 over %zu pages: %.3f\n", pages.size(), sum / double(pages.size()));
  if (chinese) {
    std::printf("mean F1 over the %d Chinese pages (%s): %.3f\n", chinese, kChinese.join(u' ').toUtf8().constData(),
                chineseSum / chinese);
  }
  std::sort(pages.begin(), pages.end(), [](const Page& a, const Page& b) { return a.f1 < b.f1; });
  std::printf("weakest pages:");
  for (size_t i = 0; i < std::min<size_t>(8, pages.size()); ++i)
    std::printf(" %s %.3f", pages[i].name.toUtf8().constData(), pages[i].f1);
  std::printf("\n");
  return true;
}

// Times the parse and the detection of every page; each is repeated and the fastest run
// kept, so a page's figures are not those of a cold cache or a busy moment.
void timing(const QString& corpus) {
  const QDir pagesDir(QDir(corpus).filePath(QStringLiteral("article-pages")));
  std::vector<double> parse, detect, ratio;
  double parseTotal = 0, detectTotal = 0;
  constexpr int kRuns = 5;
  for (const QString& name : pagesDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    const QString path = pagesDir.filePath(name + QStringLiteral("/source.html"));
    if (!QFileInfo::exists(path)) continue;
    const QString html = readPage(path);
    double bestParse = 1e18, bestDetect = 1e18;
    for (int run = 0; run < kRuns; ++run) {
      QElapsedTimer t;
      t.start();
      const HtmlDocument document(html, QStringLiteral("file:///page.html"));
      bestParse = std::min(bestParse, double(t.nsecsElapsed()) / 1e6);
      t.restart();
      const DetectedBody body = BodyDetection::detect(document);
      bestDetect = std::min(bestDetect, double(t.nsecsElapsed()) / 1e6);
      if (body.text.isNull() && body.found()) std::abort(); // keeps the work from being optimised away
    }
    parse.push_back(bestParse);
    detect.push_back(bestDetect);
    ratio.push_back(bestDetect / bestParse);
    parseTotal += bestParse;
    detectTotal += bestDetect;
  }
  if (parse.empty()) return;
  std::printf("pages timed: %zu (fastest of %d runs each)\n", parse.size(), kRuns);
  std::printf("gumbo parse: total %.1f ms, median %.3f ms per page\n", parseTotal, median(parse));
  std::printf("detection:   total %.1f ms, median %.3f ms per page\n", detectTotal, median(detect));
  std::printf("detection / parse: total %.2f, median per page %.2f, worst page %.2f\n", detectTotal / parseTotal,
              median(ratio), *std::max_element(ratio.begin(), ratio.end()));
}

QString defaultCorpus() {
  QDir dir(QStringLiteral(VORN_SOURCE_DIR));
  while (dir.cdUp())
    if (QFileInfo::exists(dir.filePath(QStringLiteral("shared/corpus/score.py"))))
      return dir.filePath(QStringLiteral("shared/corpus"));
  return QDir(QStringLiteral(VORN_SOURCE_DIR "/../shared/corpus")).absolutePath();
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  if (args.size() == 2 && args.first() == u"--print") return printBody(args.at(1));
  QString vornctl;
#ifdef VORN_VORNCTL
  vornctl = QStringLiteral(VORN_VORNCTL);
#endif
  const int at = args.indexOf(QStringLiteral("--vornctl"));
  if (at >= 0 && at + 1 < args.size()) {
    vornctl = args.at(at + 1);
    args.remove(at, 2);
  }
  const bool noScore = args.removeAll(QStringLiteral("--no-score")) > 0;
  const QString corpus = args.isEmpty() ? defaultCorpus() : args.first();
  if (!QFileInfo::exists(QDir(corpus).filePath(QStringLiteral("score.py")))) {
    std::fprintf(stderr, "extract_bench: no score.py in %s\n", corpus.toUtf8().constData());
    return 2;
  }
  bool ok = true;
  if (!noScore) {
    if (vornctl.isEmpty()) {
      std::fprintf(stderr, "extract_bench: no vornctl to score (--vornctl PATH)\n");
      ok = false;
    } else {
      ok = score(corpus, vornctl);
    }
  }
  timing(corpus);
  return ok ? 0 : 1;
}
