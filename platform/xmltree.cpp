#include "platform/xmltree.h"

#include <gumbo.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <QByteArray>

#include <mutex>
#include <utility>
#include <vector>

namespace {

const xmlChar* xml(const char* s) {
  return reinterpret_cast<const xmlChar*>(s);
}

QByteArray elementName(const GumboNode* node) {
  if (node->v.element.tag != GUMBO_TAG_UNKNOWN) return QByteArray(gumbo_normalized_tagname(node->v.element.tag));
  GumboStringPiece piece = node->v.element.original_tag;
  gumbo_tag_from_original_text(&piece);
  return QByteArray(piece.data, qsizetype(piece.length)).toLower();
}

} // namespace

namespace XmlTree {

void initialise() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

xmlDoc* build(const GumboNode* document) {
  initialise();
  if (!document) return nullptr;
  xmlDoc* doc = xmlNewDoc(xml("1.0"));
  if (!doc) return nullptr;
  // Depth first without recursion: a page may nest thousands of elements deep.
  std::vector<std::pair<const GumboNode*, xmlNode*>> stack;
  const GumboVector& top = document->v.document.children;
  for (unsigned int i = top.length; i > 0; --i)
    stack.emplace_back(static_cast<const GumboNode*>(top.data[i - 1]), nullptr);
  while (!stack.empty()) {
    const auto [node, parent] = stack.back();
    stack.pop_back();
    xmlNode* made = nullptr;
    switch (node->type) {
    case GUMBO_NODE_ELEMENT: {
      made = xmlNewDocNode(doc, nullptr, xml(elementName(node).constData()), nullptr);
      if (!made) break;
      made->_private = const_cast<GumboNode*>(node);
      const GumboVector& attributes = node->v.element.attributes;
      for (unsigned int i = 0; i < attributes.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(attributes.data[i]);
        // The value is taken as it stands: xmlNewProp reads no entity references in it.
        xmlNewProp(made, xml(a->name), xml(a->value));
      }
      break;
    }
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
      made = xmlNewDocText(doc, xml(node->v.text.text));
      break;
    case GUMBO_NODE_COMMENT:
      made = xmlNewDocComment(doc, xml(node->v.text.text));
      break;
    default: // the document itself, template elements
      break;
    }
    if (!made) continue;
    if (parent) {
      // A text node may be merged into the one before it; the merged one stands for both.
      made = xmlAddChild(parent, made);
    } else if (made->type == XML_ELEMENT_NODE && !xmlDocGetRootElement(doc)) {
      xmlDocSetRootElement(doc, made);
    } else {
      // Comments around the root element.
      made = xmlAddChild(reinterpret_cast<xmlNode*>(doc), made);
    }
    if (!made || node->type != GUMBO_NODE_ELEMENT || made->type != XML_ELEMENT_NODE) continue;
    const GumboVector& children = node->v.element.children;
    for (unsigned int i = children.length; i > 0; --i)
      stack.emplace_back(static_cast<const GumboNode*>(children.data[i - 1]), made);
  }
  // Each element gets its place in document order, so sorting a node set is a comparison
  // of two numbers rather than two walks up the tree.
  xmlXPathOrderDocElems(doc);
  return doc;
}

void release(xmlDoc* tree) {
  if (tree) xmlFreeDoc(tree);
}

} // namespace XmlTree
