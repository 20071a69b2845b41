#include "platform/bodydetection.h"

#include "platform/innertext.h"

#include <gumbo.h>

#include <vector>

namespace BodyDetection {

DetectedBody detect(const HtmlDocument& document) {
  DetectedBody out;
  out.code = QStringLiteral("none");
  const HtmlElement body = document.body();
  if (body.isNull()) return out;
  // The first <article>, else <main>, else the whole body.
  HtmlElement chosen;
  for (const GumboTag tag : {GUMBO_TAG_ARTICLE, GUMBO_TAG_MAIN}) {
    std::vector<const GumboNode*> stack{body.node()};
    while (!stack.empty() && chosen.isNull()) {
      const GumboNode* node = stack.back();
      stack.pop_back();
      if (node->type != GUMBO_NODE_ELEMENT) continue;
      if (node != body.node() && HtmlTree::isHtmlElement(node, tag)) {
        chosen = document.element(node);
        break;
      }
      const GumboVector& children = node->v.element.children;
      for (unsigned int i = children.length; i > 0; --i)
        stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
    }
    if (!chosen.isNull()) break;
  }
  if (!chosen.isNull()) {
    out.region.elements << chosen;
    out.how = QStringLiteral("正文元素 <%1>").arg(chosen.tagName().toLower());
    out.code = QStringLiteral("article");
  } else {
    out.region.elements << body;
    out.how = QStringLiteral("整页文字");
    out.code = QStringLiteral("density");
  }
  out.text = document.text(out.region);
  if (out.text.isEmpty()) {
    out.region = {};
    out.code = QStringLiteral("none");
    out.how.clear();
  }
  return out;
}

} // namespace BodyDetection
