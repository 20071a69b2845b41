#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What the agent tells the reader when a collection or a transfer the reader asked for has
// ended: data only, the reader makes its sentence. It travels as one line of JSON on the
// notice channel named kChannel.
struct RunNotice {
  enum class Kind { Collection, Transfer };

  static inline const QString kChannel = QStringLiteral("Vorn-RunEnded");

  Kind kind = Kind::Collection;
  QString catalog;           // empty for every catalog
  int count = 0;             // records stored (collection) or copied into the user's tables (transfer)
  int failed = 0;            // list pages that could not be read (collection), records refused (transfer)
  int unusable = 0;          // connections or tables the transfer could not use; their records wait
  bool noConnection = false; // the transfer found no connection to copy into
  // The agent's message when the transfer ended early (the store could not be read or marked).
  QString error;

  [[nodiscard]] QByteArray toLine() const;
  // std::nullopt for a line that is not a notice.
  [[nodiscard]] static std::optional<RunNotice> fromLine(const QByteArray& line);

  friend bool operator==(const RunNotice&, const RunNotice&) = default;
};
