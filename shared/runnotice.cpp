/*
 * Turns a notice into one compact JSON object and back, with kind written as text. Reading rejects
 * a line only for bad JSON, a non-object or an unknown kind.
 */
#include "shared/runnotice.h"

#include <QJsonDocument>
#include <QJsonObject>

QByteArray RunNotice::toLine() const {
  QJsonObject o;
  o.insert(QStringLiteral("kind"), kind == Kind::Transfer ? QStringLiteral("transfer") : QStringLiteral("collection"));
  o.insert(QStringLiteral("catalog"), catalog);
  o.insert(QStringLiteral("count"), count);
  o.insert(QStringLiteral("failed"), failed);
  o.insert(QStringLiteral("unusable"), unusable);
  o.insert(QStringLiteral("noConnection"), noConnection);
  o.insert(QStringLiteral("error"), error);
  // Compact output holds no line breaks, so each notice is exactly one line.
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<RunNotice> RunNotice::fromLine(const QByteArray& line) {
  QJsonParseError parsed;
  const QJsonDocument doc = QJsonDocument::fromJson(line, &parsed);
  if (parsed.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  const QString kind = o.value(QStringLiteral("kind")).toString();
  RunNotice n;
  // A missing or unknown kind rejects the whole line, while other missing fields take their
  // defaults: {"kind":"transfer"} gives count 0, noConnection false and an empty error.
  if (kind == u"transfer")
    n.kind = Kind::Transfer;
  else if (kind == u"collection")
    n.kind = Kind::Collection;
  else
    return std::nullopt;
  n.catalog = o.value(QStringLiteral("catalog")).toString();
  // A missing key or a value of another type reads as 0.
  n.count = o.value(QStringLiteral("count")).toInt();
  n.failed = o.value(QStringLiteral("failed")).toInt();
  n.unusable = o.value(QStringLiteral("unusable")).toInt();
  n.noConnection = o.value(QStringLiteral("noConnection")).toBool();
  n.error = o.value(QStringLiteral("error")).toString();
  return n;
}
