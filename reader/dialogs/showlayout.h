#pragma once

#include "shared/profilefile.h"

#include <QPointer>
#include <QSplitter>
#include <QString>
#include <QWidget>

// The parts of the main window that the layout shows and hides.
struct LayoutParts {
  QPointer<QWidget> leftPanel;   // the left panel with both parts
  QPointer<QSplitter> leftParts; // the splitter between the two parts
  QPointer<QWidget> resource;    // the resource folder part (header and catalog tree), first in leftParts
  QPointer<QWidget> additory;    // the additional resources part, second in leftParts
  QPointer<QWidget> toolBand;    // the tool bar
  QPointer<QWidget> banner;      // the banner band
};

// Which parts of the main window are shown, 1 shown and 0 hidden, as Configuration/Layout.ini
// keeps them (section Layout, every key 0 when missing).
struct LayoutValues {
  int resource = 0; // key Resouce
  int toolbar = 0;  // key Toolbar
  int additory = 0; // key Additory
  int banner = 0;   // key Banner

  bool operator==(const LayoutValues&) const = default;
};

// Reads, writes and applies the layout of the main window.
class TShowLayout {
public:
  static inline const QString kFileName = QStringLiteral("Layout.ini");
  // The height of the resource folder part when both parts are shown.
  static constexpr int kResourceHeight = 296;

  explicit TShowLayout(const QString& installDir);

  [[nodiscard]] const LayoutValues& values() const { return m_values; }
  void setValues(const LayoutValues& values) { m_values = values; }

  // Reads the four values from the file.
  void LoadLayout();
  // Writes the four values; false when the file could not be written (lastError says why).
  bool SaveLayout();
  [[nodiscard]] QString lastError() const { return m_ini.lastError(); }
  // Shows and hides the parts by the values. Left panel values other than 0 and 1 leave the
  // left panel as it is.
  void ApplyLayout(const LayoutParts& parts) const;

private:
  LayoutValues m_values;
  ProfileFile m_ini;
};
