#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A command the agent was asked for through a command atom.
struct AgentCommand {
  enum class Kind {
    CollectAll,      // "全部资源Get": the all-catalog chain
    TransferAll,     // "全部资源Into": the transfer of everything
    CollectCatalog,  // catalog + "Get"
    TransferCatalog, // catalog + "Into"
    Config,          // "Config": the settings window
    ViewErrLog,      // "ViewErrLog": the transfer error log
    ViewHistory,     // "ViewHistory": the collection history
    ToggleAuto,      // "N18Click": the automatic-run switch
    StrayCatalog     // a catalog command naming no catalog of this agent: taken, nothing runs
  };
  Kind kind = Kind::CollectAll;
  QString catalog; // for the per-catalog kinds
  QString atom;    // the name that was taken

  friend bool operator==(const AgentCommand&, const AgentCommand&) = default;
};

// Picks the one command a look at the atom table runs, in the agent's order of precedence:
// the all-catalog commands first (collecting before transferring), then every catalog's
// collect and then every catalog's transfer command in the order of the catalogs, then
// "Config", "ViewErrLog", "ViewHistory" and "N18Click". Names compare without regard to
// case, as the table compares them. It knows no windows and no table: take() is asked to
// find a name and remove one count of it.
class CommandPicker {
public:
  using Take = std::function<bool(const QString& name)>;

  explicit CommandPicker(QStringList catalogs) : m_catalogs(std::move(catalogs)) {}

  [[nodiscard]] const QStringList& catalogs() const { return m_catalogs; }

  // The first command found, taken once; std::nullopt when none waits.
  [[nodiscard]] std::optional<AgentCommand> pick(const Take& take) const;

  // Among the names waiting, the first collect or transfer command of a catalog this agent
  // does not know (the reader may know a catalog added after the agent started). Such a
  // command is never looked for by pick(), so without this it would wait for ever.
  [[nodiscard]] std::optional<QString> strayCatalogCommand(const QStringList& waiting) const;

  static inline const QString kAll = QStringLiteral("全部资源");
  static inline const QString kGet = QStringLiteral("Get");
  static inline const QString kInto = QStringLiteral("Into");

private:
  QStringList m_catalogs;
};
