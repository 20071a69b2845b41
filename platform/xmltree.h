#pragma once

// The page as a libxml2 tree, for XPath: built from the gumbo parse, never from text, so
// no entity, DTD or address of the page is ever read by libxml2.

struct GumboInternalNode;
struct _xmlDoc;

namespace XmlTree {

// Builds the tree of a parsed document: elements (names in lower case), their attributes,
// text and comments. Each element's _private is its gumbo node. Template contents are left
// out, as they are out of the page's other readings.
[[nodiscard]] _xmlDoc* build(const GumboInternalNode* document);
void release(_xmlDoc* tree);

// Makes sure libxml2 is set up; safe to call from any thread, any number of times.
void initialise();

} // namespace XmlTree
