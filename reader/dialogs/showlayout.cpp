/*
 * Keeps the four layout values as integers in the Layout section of the configuration file and
 * turns them into shown and hidden parts of the main window. LoadLayout and SaveLayout move values
 * between m_ini and m_values, while ApplyLayout reads m_values only, so setValues must come before
 * it to have any effect.
 */
#include "reader/dialogs/showlayout.h"

#include "shared/installpaths.h"

#include <algorithm>

namespace {
const QString kSection = QStringLiteral("Layout");
// Each key name must match the file's key letter for letter; any other spelling reads as missing
// and falls back to 0.
const QString kResource = QStringLiteral("Resouce");
const QString kToolbar = QStringLiteral("Toolbar");
const QString kAdditory = QStringLiteral("Additory");
const QString kBanner = QStringLiteral("Banner");
} // namespace

TShowLayout::TShowLayout(const QString& installDir) : m_ini(InstallPaths(installDir).configuration(kFileName)) {}

void TShowLayout::LoadLayout() {
  m_values.resource = m_ini.readInteger(kSection, kResource, 0);
  m_values.toolbar = m_ini.readInteger(kSection, kToolbar, 0);
  m_values.additory = m_ini.readInteger(kSection, kAdditory, 0);
  m_values.banner = m_ini.readInteger(kSection, kBanner, 0);
}

bool TShowLayout::SaveLayout() {
  // The && chain stops at the first failed write, so later keys keep their old values in the file.
  return m_ini.writeInteger(kSection, kResource, m_values.resource) &&
         m_ini.writeInteger(kSection, kToolbar, m_values.toolbar) &&
         m_ini.writeInteger(kSection, kAdditory, m_values.additory) &&
         m_ini.writeInteger(kSection, kBanner, m_values.banner);
}

void TShowLayout::ApplyLayout(const LayoutParts& parts) const {
  const int r = m_values.resource;
  const int a = m_values.additory;
  // Null QPointers are skipped, whether the part was never given or has been destroyed.
  auto setShown = [](QWidget* w, bool shown) {
    if (w) w->setVisible(shown);
  };
  // The handle between the parts shows only with both of them.
  auto setHandleShown = [&](bool shown) {
    // Handle 1 lies between the splitter's first and second widget, so it is touched only when the
    // splitter has both.
    if (parts.leftParts && parts.leftParts->count() > 1) parts.leftParts->handle(1)->setVisible(shown);
  };
  if (r == 1 && a == 1) {
    setShown(parts.leftPanel, true);
    setShown(parts.resource, true);
    setHandleShown(true);
    setShown(parts.additory, true);
    if (parts.leftParts) {
      // The resource part keeps its height; the additional part takes what the panel grows by.
      parts.leftParts->setStretchFactor(0, 0);
      parts.leftParts->setStretchFactor(1, 1);
      const int total = parts.leftParts->height();
      // Example: a splitter 700 pixels high gives 296 to the resource part and 404 to the
      // additional part. When the splitter is 296 pixels or less, the second part still gets 1.
      parts.leftParts->setSizes({kResourceHeight, std::max(1, total - kResourceHeight)});
    }
  } else if (r == 1 && a == 0) {
    setShown(parts.leftPanel, true);
    setHandleShown(false);
    setShown(parts.additory, false);
    setShown(parts.resource, true);
  } else if (r == 0 && a == 0) {
    setShown(parts.leftPanel, false);
  } else if (r == 0 && a == 1) {
    setShown(parts.leftPanel, true);
    setShown(parts.additory, true);
    setHandleShown(false);
    setShown(parts.resource, false);
  }
  setShown(parts.banner, m_values.banner == 1);
  setShown(parts.toolBand, m_values.toolbar == 1);
}
