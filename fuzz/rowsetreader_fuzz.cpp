// Bulletin answers: the XML rowset reader over any bytes, with each charset a server may name.
//
// Input: the first byte picks the Content-Type charset (none, gb2312, utf-8, iso-8859-1),
// the rest is the answer.

#include "direct/rowsetreader.h"
#include "fuzz/fuzzcheck.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 256 * 1024) return 0;
  static const char* const charsets[] = {"", "gb2312", "utf-8", "iso-8859-1"};
  const QString charset = QString::fromLatin1(charsets[data[0] % 4]);
  const QByteArray document(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  QString error;
  const auto rows = RowsetReader::read(document, charset, &error);
  fuzzCheck(rows.has_value() || !error.isEmpty(), "a refused answer says nothing");
  return 0;
}
