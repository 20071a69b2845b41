#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <QVariant>

// A date and time as a stored value writes it, without a time zone: what the target's date,
// time and date-time columns take. The shapes the store writes ("yyyy-MM-dd",
// "yyyy-MM-dd HH:mm:ss", and ISO with a "T") are read in one pass without consulting the
// local zone, which costs more than the whole insert of a record; any other shape is read as
// the store reads it (StoreSchema::toDateTime), so a value means the same on both roads.
struct WallClock {
  QDate date;
  QTime time;

  [[nodiscard]] bool isValid() const { return date.isValid() && time.isValid(); }
  // "yyyy-MM-dd HH:mm:ss".
  [[nodiscard]] QString text() const;

  // The time a stored value names; invalid when it names none.
  [[nodiscard]] static WallClock of(const QVariant& value);
};
