/*
 * Turns waiting command atoms into agent commands. pick() offers each known name to take() in
 * order of precedence and stops at the first one found. strayCatalogCommand() scans the waiting
 * names for a catalog command whose catalog is not in the picker's list.
 */
#include "agent/shell/agentcommand.h"

using namespace Qt::Literals::StringLiterals;

std::optional<AgentCommand> CommandPicker::pick(const Take& take) const {
  using Kind = AgentCommand::Kind;
  // take() removes one count when it finds the name, so only the first hit is consumed and every
  // later name keeps waiting.
  const auto taken = [&](Kind kind, const QString& name, const QString& catalog = {}) -> std::optional<AgentCommand> {
    if (!take(name)) return std::nullopt;
    return AgentCommand{kind, catalog, name};
  };
  if (auto c = taken(Kind::CollectAll, kAll + kGet)) return c;
  if (auto c = taken(Kind::TransferAll, kAll + kInto)) return c;
  for (const QString& catalog : m_catalogs)
    if (auto c = taken(Kind::CollectCatalog, catalog + kGet, catalog)) return c;
  for (const QString& catalog : m_catalogs)
    if (auto c = taken(Kind::TransferCatalog, catalog + kInto, catalog)) return c;
  if (auto c = taken(Kind::Config, u"Config"_s)) return c;
  if (auto c = taken(Kind::ViewErrLog, u"ViewErrLog"_s)) return c;
  if (auto c = taken(Kind::ViewHistory, u"ViewHistory"_s)) return c;
  if (auto c = taken(Kind::ToggleAuto, u"N18Click"_s)) return c;
  return std::nullopt;
}

std::optional<QString> CommandPicker::strayCatalogCommand(const QStringList& waiting) const {
  for (const QString& name : waiting) {
    QString catalog;
    if (name.endsWith(kGet, Qt::CaseInsensitive))
      catalog = name.chopped(kGet.size());
    else if (name.endsWith(kInto, Qt::CaseInsensitive))
      catalog = name.chopped(kInto.size());
    else
      continue;
    // Skips a bare "Get" or "Into" and the all-catalog commands, which pick() already looks for;
    // "全部资源get" chops to "全部资源" and is skipped.
    if (catalog.isEmpty() || catalog.compare(kAll, Qt::CaseInsensitive) == 0) continue;
    if (!m_catalogs.contains(catalog, Qt::CaseInsensitive)) return name;
  }
  return std::nullopt;
}
