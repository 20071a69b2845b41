// Selector rules as a user or a shared ThreadWebs.ini writes them: CSS translated to XPath, or
// XPath as written, read and then run over a small page; and body detection over the page.
//
// Input: the selector on the first line, then an optional page that replaces the built-in one.

#include "fuzz/fuzzcheck.h"
#include "platform/bodydetection.h"
#include "platform/hiddenbrowser.h"
#include "platform/pageselector.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

const char* const kPage = "<html><head><title>t</title></head><body><div id=nav class='nav top'><a href='/'>首页</a>"
                          "<a href='/news/'>新闻</a></div><div id=main><article class='post body'><h1>标题</h1>"
                          "<p>第一段，正文。</p><div class=share><a href='s'>分享</a></div><p lang=en-US>Two.</p>"
                          "<img src='1.jpg'></article><ul><li>a<li>b<li>c</ul></div><table><tr><td>x<td>y</table>"
                          "</body></html>";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const qsizetype nl = bytes.indexOf('\n');
  const QString text = QString::fromUtf8(nl < 0 ? bytes : bytes.left(nl));
  const QByteArray pageBytes = nl < 0 ? QByteArray() : bytes.mid(nl + 1);
  const QString html = pageBytes.isEmpty() ? QString::fromUtf8(kPage) : QString::fromUtf8(pageBytes);
  if (HtmlDocument::nestingDepth(html, HtmlDocument::kMaxNestingDepth) > HtmlDocument::kMaxNestingDepth) return 0;

  const PageSelector selector = PageSelector::parse(text);
  fuzzCheck(selector.isValid() == selector.error().isEmpty(), "a selector is valid exactly when it has no error",
            text + QStringLiteral(" | ") + selector.error());
  const HtmlDocument document(html, QStringLiteral("http://fuzz.example/news/1.htm"));
  if (selector.isValid()) {
    fuzzCheck(!selector.xpath().isEmpty(), "a valid selector has an XPath", text);
    const QList<HtmlElement> found = selector.select(document);
    for (qsizetype i = 0; i < found.size(); ++i) {
      fuzzCheck(!found[i].isNull(), "a selected element is an element", text);
      for (qsizetype j = 0; j < i; ++j)
        fuzzCheck(!(found[i] == found[j]), "each element is selected once", text);
    }
    (void)document.text(HtmlRegion{found, {}});
    (void)document.images(HtmlRegion{found, {}});
  }
  const DetectedBody body = BodyDetection::detect(document);
  fuzzCheck(body.found() == !body.text.isEmpty(), "detection found a body exactly when it has text", body.code);
  return 0;
}
