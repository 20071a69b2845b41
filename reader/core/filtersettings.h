#pragma once

#include "shared/profilefile.h"

#include <QString>

// Configuration/Filter.ini: the filter's title keyword and content keyword (section Filter,
// both empty by default). Read afresh on every call.
class FilterSettings {
public:
  static inline const QString kFileName = QStringLiteral("Filter.ini");

  explicit FilterSettings(const QString& installDir);

  [[nodiscard]] QString titleFilter() const;
  [[nodiscard]] QString contentFilter() const;
  // Writes both keywords; false when the file could not be written (lastError says why).
  bool write(const QString& title, const QString& content);
  [[nodiscard]] QString lastError() const { return m_ini.lastError(); }

private:
  ProfileFile m_ini;
};
