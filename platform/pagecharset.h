#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// How the hidden browser finds the charset of a page. decodePage (hiddenbrowser.h) is the
// whole rule; the steps are open here so that tests and tools can look at each one.
namespace PageCharset {

// The decoder name for a charset label as pages and servers write it ("gb2312", "UTF8",
// "iso-8859-1"); empty when the label names no charset we know. Every GB label gives
// "GB18030", the superset that loses no character of GBK or GB 2312.
[[nodiscard]] QString encodingForLabel(QByteArrayView label);

// The charset label in a Content-Type value or a <meta content>: "text/html; charset=gbk".
[[nodiscard]] QByteArray labelFromContentType(QByteArrayView contentType);

// The decoder name given by a byte-order mark at the start of bytes, and the mark's length.
[[nodiscard]] QString encodingFromBom(QByteArrayView bytes, int* bomLength = nullptr);

// The charset a <meta> element in the first 1024 bytes declares; empty when none does.
[[nodiscard]] QString encodingFromMeta(QByteArrayView bytes);

// A guess from the bytes alone: plain ASCII and valid UTF-8 are taken as such, anything
// else is left to the charset detector; empty when nothing is confident enough.
[[nodiscard]] QString detectEncoding(QByteArrayView bytes);

// The charset decodePage uses, and which step chose it ("header", "bom", "meta",
// "detected", "default").
struct Choice {
  QString encoding;
  QString source;
  int bomLength = 0;
};
[[nodiscard]] Choice choose(QByteArrayView bytes, QByteArrayView contentTypeHeader);

} // namespace PageCharset
