// Page bytes as the hidden browser takes them: the charset rules, the decoding, the gumbo
// tree, the rendered text of the body, tables, rows and cells, links and pictures.
//
// Input: an optional first line "Content-Type: ..." (the answer's header), then the page.

#include "fuzz/fuzzcheck.h"
#include "platform/hiddenbrowser.h"
#include "platform/pagecharset.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

// innerText writes every line break as CR LF.
void checkLineBreaks(const QString& text) {
  for (qsizetype i = text.indexOf(u'\n'); i >= 0; i = text.indexOf(u'\n', i + 1))
    fuzzCheck(i > 0 && text[i - 1] == u'\r', "innerText has a line break without CR", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256 * 1024) return 0;
  QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QByteArray header;
  if (bytes.startsWith("Content-Type:")) {
    const qsizetype nl = bytes.indexOf('\n');
    header = bytes.mid(13, nl < 0 ? -1 : nl - 13).trimmed();
    bytes = nl < 0 ? QByteArray() : bytes.mid(nl + 1);
  }

  const PageCharset::Choice choice = PageCharset::choose(bytes, header);
  (void)PageCharset::encodingFromMeta(bytes);
  (void)PageCharset::labelFromContentType(header);
  QString encoding;
  QString source;
  const QString html = decodePage(bytes, QString::fromLatin1(header), &encoding, &source);
  fuzzCheck(!encoding.isEmpty() || choice.encoding.isEmpty(), "decodePage names no charset", choice.encoding);

  // The browser refuses pages nested deeper than this before it builds their tree.
  if (HtmlDocument::nestingDepth(html, HtmlDocument::kMaxNestingDepth) > HtmlDocument::kMaxNestingDepth) return 0;
  const HtmlDocument document(html, QStringLiteral("http://fuzz.example/dir/page.html?id=1"), encoding, source);
  const HtmlElement body = document.body();
  if (!body.isNull()) checkLineBreaks(body.innerText());
  for (const HtmlLink& link : document.links())
    checkLineBreaks(link.innerText);
  (void)document.images();
  for (const HtmlElement& table : document.tables()) {
    (void)table.sourceOffset();
    for (const HtmlElement& row : table.rows())
      for (const HtmlElement& cell : row.cells())
        checkLineBreaks(cell.innerText());
  }
  return 0;
}
