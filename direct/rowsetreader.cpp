/*
 * One pass over the XML stream collects the schema's column names. It then builds a row from each
 * z:row met inside rs:data but outside rs:delete. Depth counters track how deep the reader is
 * inside those two elements, so rows in other nested elements such as rs:insert still count. A
 * document type ends the read at once; a parse error, or no rs:data at all, fails at the end.
 */
#include "direct/rowsetreader.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

namespace {

const QString kSchemaNs = QStringLiteral("uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882");
const QString kRowsetNs = QStringLiteral("urn:schemas-microsoft-com:rowset");
const QString kRowNs = QStringLiteral("#RowsetSchema");

// The local name must match exactly; the namespace is compared without regard to case.
bool is(const QXmlStreamReader& xml, const QString& ns, QLatin1StringView name) {
  return xml.name() == name && xml.namespaceUri().compare(ns, Qt::CaseInsensitive) == 0;
}

// True when the document starts with an XML declaration that names its encoding.
bool declaresEncoding(const QByteArray& document) {
  // Only the first 200 bytes are searched, after a UTF-8 byte order mark is dropped. The word
  // encoding must come before the first "?>".
  QByteArray head = document.left(200);
  if (head.startsWith("\xEF\xBB\xBF")) head = head.mid(3);
  if (!head.startsWith("<?xml")) return false;
  const qsizetype end = head.indexOf("?>");
  return end > 0 && head.left(end).contains("encoding");
}

} // namespace

std::optional<QList<RowsetRow>> RowsetReader::read(const QByteArray& document, const QString& charset, QString* error) {
  QXmlStreamReader xml;
  // An encoding the document declares wins over the header. With a charset name the decoder does
  // not know, the raw bytes go to the parser unchanged.
  if (!charset.isEmpty() && !declaresEncoding(document)) {
    QStringDecoder decoder(charset.toLatin1().constData());
    if (decoder.isValid()) {
      // The parser gets decoded text here, so it does no byte decoding of its own.
      xml.addData(QString(decoder(document)));
    } else {
      xml.addData(document);
    }
  } else {
    xml.addData(document);
  }

  QHash<QString, QString> columnNames; // attribute name -> column name
  QList<RowsetRow> rows;
  bool sawData = false;
  int dataDepth = 0;   // > 0 inside rs:data
  int deleteDepth = 0; // > 0 inside rs:delete
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::DTD) {
      // A record set never declares a document type; the entities a declaration may define
      // could swell a small answer to gigabytes, so none is read at all.
      if (error)
        *error = QStringLiteral("The answer declares a document type (line %1), which a record set never does; "
                                "it is not read")
                     .arg(xml.lineNumber());
      return std::nullopt;
    }
    if (token == QXmlStreamReader::StartElement) {
      // Every start tag deepens an open counter, so the end tag that brings a counter back to 0 is
      // the one closing rs:data or rs:delete.
      if (dataDepth > 0) ++dataDepth;
      if (deleteDepth > 0) ++deleteDepth;
      if (is(xml, kSchemaNs, QLatin1StringView("AttributeType"))) {
        const QXmlStreamAttributes attrs = xml.attributes();
        const QString name = attrs.value(QString(), QStringLiteral("name")).toString();
        const QStringView realName = attrs.value(kRowsetNs, QStringLiteral("name"));
        // A column without an rs:name gets no entry, and the lookup below then falls back to its
        // attribute name.
        if (!name.isEmpty() && !realName.isEmpty()) columnNames.insert(name, realName.toString());
      } else if (is(xml, kRowsetNs, QLatin1StringView("data"))) {
        sawData = true;
        // A nested rs:data does not reset the count; the counter was already raised above.
        if (dataDepth == 0) dataDepth = 1;
      } else if (dataDepth > 0 && is(xml, kRowsetNs, QLatin1StringView("delete"))) {
        if (deleteDepth == 0) deleteDepth = 1;
      } else if (dataDepth > 0 && deleteDepth == 0 && is(xml, kRowNs, QLatin1StringView("row"))) {
        RowsetRow row;
        for (const QXmlStreamAttribute& a : xml.attributes()) {
          // Only attributes without a namespace become fields, each under the schema's real name
          // where one is given. For example, attribute c1 with rs:name "Item Id" becomes field
          // "item id".
          if (!a.namespaceUri().isEmpty()) continue;
          const QString name = a.name().toString();
          row.set(columnNames.value(name, name), a.value().toString());
        }
        rows.append(row);
      }
    } else if (token == QXmlStreamReader::EndElement) {
      if (dataDepth > 0) --dataDepth;
      if (deleteDepth > 0) --deleteDepth;
    }
  }
  if (xml.hasError()) {
    if (error)
      *error = QStringLiteral("The answer is not a readable record set (line %1: %2)")
                   .arg(xml.lineNumber())
                   .arg(xml.errorString());
    return std::nullopt;
  }
  // An empty rs:data is a valid answer with zero rows; only a document with no rs:data at all
  // fails here.
  if (!sawData) {
    if (error) *error = QStringLiteral("The answer holds no record set");
    return std::nullopt;
  }
  return rows;
}
