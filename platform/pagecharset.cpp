#include "platform/pagecharset.h"
#include "platform/hiddenbrowser.h"

#include <QStringDecoder>

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

const QString kGb18030 = QStringLiteral("GB18030");
const QString kUtf8 = QStringLiteral("UTF-8");
const QString kWindows1252 = QStringLiteral("windows-1252");

bool isAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool isAsciiAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char asciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

QByteArray asciiLower(QByteArrayView text) {
  QByteArray out(text.data(), text.size());
  for (char& c : out)
    c = asciiLower(c);
  return out;
}

bool startsWithNoCase(QByteArrayView bytes, qsizetype pos, QByteArrayView what) {
  if (pos + what.size() > bytes.size()) return false;
  for (qsizetype i = 0; i < what.size(); ++i)
    if (asciiLower(bytes[pos + i]) != what[i]) return false;
  return true;
}

// One attribute of a tag in the prescan: name lower-cased, value as written (lower-cased
// too, as only charsets and keywords are looked at). Returns false at the end of the tag.
bool nextAttribute(QByteArrayView bytes, qsizetype& pos, QByteArray& name, QByteArray& value) {
  const qsizetype n = bytes.size();
  name.clear();
  value.clear();
  while (pos < n && (isAsciiSpace(bytes[pos]) || bytes[pos] == '/'))
    ++pos;
  if (pos >= n || bytes[pos] == '>') return false;
  // The name runs to '=', white space, '/' or '>'; a leading '=' belongs to it.
  do {
    name += asciiLower(bytes[pos]);
    ++pos;
  } while (pos < n && bytes[pos] != '=' && !isAsciiSpace(bytes[pos]) && bytes[pos] != '/' && bytes[pos] != '>');
  while (pos < n && isAsciiSpace(bytes[pos]))
    ++pos;
  if (pos >= n || bytes[pos] != '=') return true; // an attribute without a value
  ++pos;
  while (pos < n && isAsciiSpace(bytes[pos]))
    ++pos;
  if (pos >= n) return true;
  const char q = bytes[pos];
  if (q == '"' || q == '\'') {
    ++pos;
    while (pos < n && bytes[pos] != q)
      value += asciiLower(bytes[pos++]);
    if (pos < n) ++pos;
    return true;
  }
  while (pos < n && !isAsciiSpace(bytes[pos]) && bytes[pos] != '>')
    value += asciiLower(bytes[pos++]);
  return true;
}

bool isGbLabel(const QByteArray& l) {
  static const QByteArray kLabels[] = {"gb2312",          "gbk",       "gb_2312-80",  "gb_2312", "x-gbk",
                                       "cp936",           "ms936",     "windows-936", "chinese", "csgb2312",
                                       "csiso58gb231280", "iso-ir-58", "gb18030",     "euc-cn",  "x-euc-cn",
                                       "cn-gb",           "csgbk",     "936"};
  if (std::find(std::begin(kLabels), std::end(kLabels), l) != std::end(kLabels)) return true;
  // Pages also write "GB-2312", "gb_18030-2000" and the like; HZ is a different, 7-bit code.
  return l.startsWith("gb");
}

bool isValidUtf8(QByteArrayView bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  (void)QString(decoder(bytes));
  return !decoder.hasError();
}

qsizetype utf8SequenceCount(QByteArrayView bytes) {
  return std::count_if(bytes.begin(), bytes.end(), [](char c) { return uchar(c) >= 0xC0; });
}

bool hasLongUtf8Sequence(QByteArrayView bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) >= 0xE0; });
}

// The two-byte characters of GB18030 (every GBK character among them), each read once by
// the converter: a page made of them and ASCII alone is read from this table, many times
// quicker than through the converter, into the very same text.
class GbPairs {
public:
  static const GbPairs& get() {
    static const GbPairs pairs;
    return pairs;
  }
  // The character of lead and trail; 0 when the converter reads no single character there.
  [[nodiscard]] char16_t at(uchar lead, uchar trail) const {
    if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE) return 0;
    return m_chars[std::size_t(lead - 0x81) * kTrails + (trail - 0x40)];
  }

private:
  static constexpr std::size_t kTrails = 0xFE - 0x40 + 1;
  GbPairs() : m_chars(std::size_t(0xFE - 0x81 + 1) * kTrails, 0) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("GB18030", &status);
    if (U_FAILURE(status)) return;
    // A pair the converter cannot read stops it, and stays out of the table.
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    for (int lead = 0x81; lead <= 0xFE; ++lead)
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        const char pair[2] = {char(lead), char(trail)};
        UChar out[4];
        status = U_ZERO_ERROR;
        const int32_t length = ucnv_toUChars(converter, out, 4, pair, 2, &status);
        if (U_SUCCESS(status) && length == 1 && !QChar::isSurrogate(out[0]) && out[0] != 0)
          m_chars[std::size_t(lead - 0x81) * kTrails + std::size_t(trail - 0x40)] = out[0];
      }
    ucnv_close(converter);
  }
  std::vector<char16_t> m_chars;
};

// GB18030 text of ASCII and two-byte characters only, read from the table; false (and out
// left unspecified) as soon as anything else comes: four-byte characters, bytes that are no
// character. The converter then reads the page.
bool decodeGbPairs(QByteArrayView bytes, QString& out) {
  const GbPairs& pairs = GbPairs::get();
  out.resize(bytes.size());
  QChar* w = out.data();
  const auto* p = reinterpret_cast<const uchar*>(bytes.data());
  const auto* const end = p + bytes.size();
  while (p < end) {
    if (*p < 0x80) {
      *w++ = QChar(*p++);
      continue;
    }
    if (end - p < 2) return false;
    const char16_t c = pairs.at(p[0], p[1]);
    if (!c) return false;
    *w++ = QChar(c);
    p += 2;
  }
  out.truncate(w - out.constData());
  return true;
}

} // namespace

namespace PageCharset {

QString encodingForLabel(QByteArrayView label) {
  const QByteArray l = asciiLower(label.trimmed());
  if (l.isEmpty()) return {};
  if (isGbLabel(l)) return kGb18030;
  if (l == "utf-8" || l == "utf8" || l == "unicode-1-1-utf-8" || l == "x-unicode20utf8" || l == "unicode20utf8")
    return kUtf8;
  // Pages that say Latin-1 or ASCII are written in the Windows code page that extends it.
  static const QByteArray kLatin1[] = {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1",      "l1",
                                       "us-ascii",   "ascii",     "cp1252",     "x-cp1252",    "windows-1252",
                                       "cp819",      "ibm819",    "iso-ir-100", "csisolatin1", "ansi_x3.4-1968"};
  if (std::find(std::begin(kLatin1), std::end(kLatin1), l) != std::end(kLatin1)) return kWindows1252;
  if (l == "utf-16" || l == "utf-16le" || l == "unicode" || l == "ucs-2") return QStringLiteral("UTF-16LE");
  if (l == "utf-16be" || l == "unicodefffe") return QStringLiteral("UTF-16BE");
  if (l == "x-user-defined") return kWindows1252;
  // Anything else the converter knows by that name (Big5, Shift_JIS, KOI8-R, ...).
  const QByteArray name(label.trimmed().data(), label.trimmed().size());
  QStringDecoder probe(name.constData());
  if (probe.isValid()) return QString::fromLatin1(name);
  return {};
}

QByteArray labelFromContentType(QByteArrayView contentType) {
  const QByteArray text = asciiLower(contentType);
  qsizetype pos = 0;
  while (true) {
    pos = text.indexOf("charset", pos);
    if (pos < 0) return {};
    pos += 7;
    qsizetype p = pos;
    while (p < text.size() && isAsciiSpace(text[p]))
      ++p;
    if (p >= text.size() || text[p] != '=') continue; // "charset" without '=': look further
    ++p;
    while (p < text.size() && isAsciiSpace(text[p]))
      ++p;
    if (p >= text.size()) return {};
    const char q = text[p];
    if (q == '"' || q == '\'') {
      const qsizetype end = text.indexOf(q, p + 1);
      if (end < 0) return {};
      return text.mid(p + 1, end - p - 1);
    }
    qsizetype end = p;
    while (end < text.size() && !isAsciiSpace(text[end]) && text[end] != ';')
      ++end;
    return text.mid(p, end - p);
  }
}

QString encodingFromBom(QByteArrayView bytes, int* bomLength) {
  int length = 0;
  QString name;
  if (bytes.size() >= 3 && uchar(bytes[0]) == 0xEF && uchar(bytes[1]) == 0xBB && uchar(bytes[2]) == 0xBF) {
    name = kUtf8;
    length = 3;
  } else if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFE && uchar(bytes[1]) == 0xFF) {
    name = QStringLiteral("UTF-16BE");
    length = 2;
  } else if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE) {
    name = QStringLiteral("UTF-16LE");
    length = 2;
  }
  if (bomLength) *bomLength = length;
  return name;
}

QString encodingFromMeta(QByteArrayView all) {
  const QByteArrayView bytes = all.first(std::min<qsizetype>(all.size(), 1024));
  const qsizetype n = bytes.size();
  qsizetype pos = 0;
  QByteArray name;
  QByteArray value;
  while (pos < n) {
    if (bytes[pos] != '<') {
      ++pos;
      continue;
    }
    if (startsWithNoCase(bytes, pos, "<!--")) {
      // A comment ends at the first "-->" after its "<!" (so "<!-->" is a whole comment).
      const qsizetype end = QByteArrayView(bytes).indexOf("-->", pos + 2);
      if (end < 0) return {};
      pos = end + 3;
      continue;
    }
    if (startsWithNoCase(bytes, pos, "<meta") && pos + 5 < n &&
        (isAsciiSpace(bytes[pos + 5]) || bytes[pos + 5] == '/')) {
      pos += 6;
      bool gotPragma = false;
      int needPragma = 0; // 0 unknown, 1 needs http-equiv, 2 charset attribute
      QByteArray label;
      QList<QByteArray> seen;
      while (nextAttribute(bytes, pos, name, value)) {
        if (seen.contains(name)) continue;
        seen << name;
        if (name == "http-equiv") {
          if (value == "content-type") gotPragma = true;
        } else if (name == "content") {
          if (label.isEmpty()) {
            const QByteArray l = labelFromContentType(value);
            if (!l.isEmpty()) {
              label = l;
              needPragma = 1;
            }
          }
        } else if (name == "charset") {
          label = value;
          needPragma = 2;
        }
      }
      if (pos < n) ++pos; // the '>'
      if (needPragma == 0 || (needPragma == 1 && !gotPragma)) continue;
      QString enc = encodingForLabel(label);
      if (enc.isEmpty()) continue; // an unknown label: the next <meta> may name a good one
      // Text that could be read to find this <meta> is not UTF-16.
      if (enc.startsWith(QLatin1String("UTF-16"))) enc = kUtf8;
      return enc;
    }
    if ((pos + 1 < n && isAsciiAlpha(bytes[pos + 1])) ||
        (pos + 2 < n && bytes[pos + 1] == '/' && isAsciiAlpha(bytes[pos + 2]))) {
      // Any other tag: skip its name and its attributes, whose values may hold '>' or "<meta".
      while (pos < n && !isAsciiSpace(bytes[pos]) && bytes[pos] != '>')
        ++pos;
      while (nextAttribute(bytes, pos, name, value)) {
      }
      if (pos < n) ++pos;
      continue;
    }
    if (pos + 1 < n && (bytes[pos + 1] == '!' || bytes[pos + 1] == '/' || bytes[pos + 1] == '?')) {
      const qsizetype end = QByteArrayView(bytes).indexOf('>', pos + 1);
      if (end < 0) return {};
      pos = end + 1;
      continue;
    }
    ++pos;
  }
  return {};
}

QString detectEncoding(QByteArrayView bytes) {
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; })) return kGb18030;
  const bool utf8 = isValidUtf8(bytes);
  // Chinese, Japanese and Korean text in UTF-8 is made of three-byte sequences, which
  // GBK text hardly ever forms, and a GBK text of more than a few characters is hardly
  // ever valid UTF-8; a few two-byte sequences alone are often GBK ("小说").
  if (utf8 && (hasLongUtf8Sequence(bytes) || utf8SequenceCount(bytes) > 3)) return kUtf8;
  bool gbValid = false;
  {
    QStringDecoder gb(kGb18030.toLatin1().constData());
    if (gb.isValid()) {
      (void)QString(gb(bytes));
      gbValid = !gb.hasError();
    }
  }

  QString best;
  int32_t bestConfidence = 0;
  int32_t gbConfidence = -1;
  UErrorCode status = U_ZERO_ERROR;
  UCharsetDetector* detector = ucsdet_open(&status);
  if (U_SUCCESS(status)) {
    // The tags say nothing about the language of the text; the detector skips them.
    ucsdet_enableInputFilter(detector, true);
    const int32_t length = int32_t(std::min<qsizetype>(bytes.size(), 256 * 1024));
    ucsdet_setText(detector, bytes.data(), length, &status);
    int32_t count = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector, &count, &status);
    for (int32_t i = 0; U_SUCCESS(status) && i < count; ++i) {
      const char* name = ucsdet_getName(matches[i], &status);
      const int32_t confidence = ucsdet_getConfidence(matches[i], &status);
      if (U_FAILURE(status) || !name) break;
      const QString enc = encodingForLabel(name);
      if (enc.isEmpty()) continue;
      if (best.isEmpty()) {
        best = enc;
        bestConfidence = confidence;
      }
      if (enc == kGb18030 && gbConfidence < 0) gbConfidence = confidence;
    }
    ucsdet_close(detector);
  }
  // The suite's users read GBK pages far more than anything a short text resembles: GB
  // wins unless the detector is clearly surer of something else.
  if (gbValid && (best.isEmpty() || best == kGb18030 || best == kUtf8 || bestConfidence < 50 ||
                  gbConfidence + 15 >= bestConfidence))
    return kGb18030;
  if (utf8) return kUtf8;
  if (!best.isEmpty() && bestConfidence >= 10) return best;
  return {};
}

Choice choose(QByteArrayView bytes, QByteArrayView contentTypeHeader) {
  Choice c;
  const QByteArray headerLabel = labelFromContentType(contentTypeHeader);
  if (!headerLabel.isEmpty()) {
    c.encoding = encodingForLabel(headerLabel);
    if (!c.encoding.isEmpty()) {
      c.source = QStringLiteral("header");
      // A mark of the same charset is not text.
      int bom = 0;
      if (encodingFromBom(bytes, &bom) == c.encoding) c.bomLength = bom;
      return c;
    }
  }
  c.encoding = encodingFromBom(bytes, &c.bomLength);
  if (!c.encoding.isEmpty()) {
    c.source = QStringLiteral("bom");
    return c;
  }
  c.encoding = encodingFromMeta(bytes);
  if (!c.encoding.isEmpty()) {
    c.source = QStringLiteral("meta");
    return c;
  }
  c.encoding = detectEncoding(bytes);
  if (!c.encoding.isEmpty()) {
    c.source = QStringLiteral("detected");
    return c;
  }
  c.encoding = kGb18030;
  c.source = QStringLiteral("default");
  return c;
}

} // namespace PageCharset

QString decodePage(const QByteArray& bytes, const QString& contentTypeHeader, QString* encoding, QString* source) {
  const PageCharset::Choice c = PageCharset::choose(bytes, contentTypeHeader.toLatin1());
  const QByteArrayView text = QByteArrayView(bytes).sliced(c.bomLength);
  auto decode = [&](const QString& name, bool* failed) {
    QString quick;
    if (name == kGb18030 && decodeGbPairs(text, quick)) {
      if (failed) *failed = false;
      return quick;
    }
    QStringDecoder decoder(name.toLatin1().constData());
    if (!decoder.isValid()) decoder = QStringDecoder("GB18030");
    if (!decoder.isValid()) return QString::fromLatin1(text); // a converter without ICU
    QString out = decoder(text);
    if (failed) *failed = decoder.hasError();
    return out;
  };
  bool failed = false;
  QString out = decode(c.encoding, &failed);
  // A declared charset that does not fit the bytes is a mistake of the page: UTF-16 text
  // of a web page is full of zero bytes, and a decoder that meets bytes it cannot read
  // has the wrong charset. The bytes then say which one they are.
  const bool declared = c.source == u"header" || c.source == u"meta";
  const bool utf16WithoutZeros = c.encoding.startsWith(QLatin1String("UTF-16")) && c.bomLength == 0 &&
                                 !text.first(std::min<qsizetype>(text.size(), 4096)).contains('\0');
  if (declared && (failed || utf16WithoutZeros)) {
    const QString detected = PageCharset::detectEncoding(text);
    if (!detected.isEmpty() && detected != c.encoding) {
      bool stillFailed = false;
      QString second = decode(detected, &stillFailed);
      if (!stillFailed || utf16WithoutZeros) {
        if (encoding) *encoding = detected;
        if (source) *source = QStringLiteral("redetected");
        return second;
      }
    }
  }
  if (encoding) *encoding = c.encoding;
  if (source) *source = c.source;
  return out;
}
