#pragma once

#include "platform/hiddenbrowser.h"

#include <QString>

// Where an article's body is on a page, found without site rules.
struct DetectedBody {
  HtmlRegion region; // where the body is; empty when it came from the page's metadata only
  QString text;      // the body text: document.text(region), or the metadata's articleBody
  QString how; // for a trial, in Chinese for users: e.g. "正文元素 <article>", "JSON-LD articleBody", "文字密度"
  QString code; // machine code: "article", "jsonld", "density", "none"
  [[nodiscard]] bool found() const { return !text.isEmpty(); }
};

namespace BodyDetection {
[[nodiscard]] DetectedBody detect(const HtmlDocument& document);
}
