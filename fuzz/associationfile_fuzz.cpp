// Association files of Datacon: every reading the transfer and the association manager make,
// and cancelling an association, which must never touch the ConnRelation section.

#include "fuzz/fuzzcheck.h"
#include "fuzz/fuzzfile.h"
#include "shared/readini.h"

#include <cstddef>
#include <cstdint>

namespace {

// Flattens the relations into one "table=catalog" line each, in the order relations() gives them,
// so two readings compare as plain strings; a relation with table 新闻 and catalog 栏目 gives
// "新闻=栏目\n".
QString relationsText(const TReadIni& ini) {
  QString text;
  for (const TReadIni::Relation& r : ini.relations())
    text += r.table + u'=' + r.catalog + u'\n';
  return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  const QString path = fuzzFile(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)),
                                QStringLiteral("站点.qdt"));
  TReadIni ini(path);
  // Both snapshots are taken before any cancel and compared against the readings after all
  // cancels.
  const QString connection = ini.connectionString();
  const QString relations = relationsText(ini);
  // Pairs are collected and cancelled only after the loop, so every reading sees the file as the
  // input gave it.
  QList<std::pair<QString, QString>> fields;
  for (const TReadIni::Relation& r : ini.relations()) {
    for (const auto& [field, catalogField] : ini.categoryFields(r.section)) {
      (void)ini.associationText(r.table, field);
      fields.append({r.table, field});
    }
    for (const TReadIni::FixedField& f : ini.fixedFields(r.table)) {
      // Only script values carry rules; for them, neither the assigned part may start with a blank
      // nor the catalog field end with one.
      if (f.value.kind == Association::FixedValue::Script)
        for (const Association::ScriptRule& rule : f.rules)
          fuzzCheck(!rule.assigned.startsWith(u' ') && !rule.catalogField.endsWith(u' '),
                    "a script rule keeps blanks around its parts", rule.assigned + u'|' + rule.catalogField);
      (void)ini.rules(r.table, f.field);
      // A field with both a category and a fixed entry is appended twice, so it is cancelled
      // twice.
      fields.append({r.table, f.field});
    }
    (void)ini.catalogOf(r.table);
  }
  // CancelAssociation's result is ignored, so a pair with nothing left to cancel is not a find.
  for (const auto& [table, field] : fields)
    ini.CancelAssociation(table, field);
  fuzzCheck(relationsText(ini) == relations, "cancelling an association changed ConnRelation", relations);
  fuzzCheck(ini.connectionString() == connection, "cancelling an association changed the connection string",
            connection);
  return 0;
}
