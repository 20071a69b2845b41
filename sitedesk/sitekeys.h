#pragma once

#include <QList>
#include <QString>

// The keys of a site section, in the order the form shows them and a new section is
// written: each with the value the engine takes when the key is missing and what it does.
struct SiteKey {
  QString name;
  bool integer = false;      // read as a number; an empty or unreadable value is the default
  QString defaultValue;      // as the engine reads a missing key
  QString meaning;           // shown as the field's tool tip
  bool placeholders = false; // date placeholders ("{day}") are resolved in the value
  bool required = false;     // a site collects nothing while the value is empty
  bool checkBox = false;     // an on/off key (1 or 0), shown as a check box
};

namespace SiteKeys {

[[nodiscard]] const QList<SiteKey>& all();
// The key of that name (without regard to case), or nullptr.
[[nodiscard]] const SiteKey* find(const QString& name);

} // namespace SiteKeys
