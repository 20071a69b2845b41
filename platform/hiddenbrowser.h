#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The hidden browser of the collection engine: loads a page and hands over its document.
// Navigate is a GET through QNetworkAccessManager (http:, https:, file:); once the whole
// answer is read and parsed, DocumentComplete fires with the document and the address that
// was asked for. A page that fails (network error, time-out, too large, too many
// redirects, elements nested too deep) completes as an empty document without a body.
// Pages are decoded and parsed on worker threads, so no page holds up the events of the
// thread that asked for it, and the page's time-out runs until its document is ready.

struct GumboInternalOutput;
struct GumboInternalNode;
struct _xmlDoc;

class HtmlDocument;
class PageArena;

// An element of a parsed document; valid as long as its document lives.
class HtmlElement {
public:
  HtmlElement() = default;
  [[nodiscard]] bool isNull() const { return m_node == nullptr; }
  // The rendered text of the element (line breaks written as CR LF).
  [[nodiscard]] QString innerText() const;
  // For a table: its own rows (not those of nested tables), in order.
  [[nodiscard]] QList<HtmlElement> rows() const;
  // For a row: its cells (td and th), in order.
  [[nodiscard]] QList<HtmlElement> cells() const;
  [[nodiscard]] QString tagName() const;
  // Where the element's start tag begins in the document's source text (a byte offset
  // into sourceUtf8()); -1 for an element the parser implied, which has no tag there.
  [[nodiscard]] qsizetype sourceOffset() const;

  // The tree around the element: its parent element (null at the root), its child elements.
  [[nodiscard]] HtmlElement parent() const;
  [[nodiscard]] QList<HtmlElement> children() const;
  // The value of an attribute as written ("" when absent; present says whether it is there).
  [[nodiscard]] QString attribute(const char* name, bool* present = nullptr) const;
  // Whether other is this element or lies inside it.
  [[nodiscard]] bool contains(const HtmlElement& other) const;
  // The parser's node, for the readers of the page in this room (selectors, body detection).
  [[nodiscard]] const GumboInternalNode* node() const { return m_node; }
  [[nodiscard]] const HtmlDocument* document() const { return m_doc; }
  friend bool operator==(const HtmlElement& a, const HtmlElement& b) { return a.m_node == b.m_node; }

private:
  friend class HtmlDocument;
  HtmlElement(const HtmlDocument* doc, const GumboInternalNode* node) : m_doc(doc), m_node(node) {}
  const HtmlDocument* m_doc = nullptr;
  const GumboInternalNode* m_node = nullptr;
};

// The part of a page that holds an article: its elements in document order, and elements
// inside them that are left out (share bars, related links, comments).
struct HtmlRegion {
  QList<HtmlElement> elements;
  QList<HtmlElement> removed;
  [[nodiscard]] bool isEmpty() const { return elements.isEmpty(); }
};

struct HtmlLink {
  QString address;   // toString: the absolute address
  QString innerText; // the link's rendered text
};

class HtmlDocument {
public:
  // Parses decoded text; addresses are made absolute against url (and <base>). encoding is
  // the charset the page came in: non-ASCII characters in the query of its addresses are
  // sent in it, as servers of such pages expect ("" or UTF-8: in UTF-8).
  // charsetSource says which clue chose the charset (PageCharset::Choice::source).
  // How the text reaches the tree builder: with its runs of non-ASCII characters folded
  // (FoldedText, the quick way) or exactly as written. Both build the same tree.
  enum class Parse { Folded, AsWritten };
  HtmlDocument(const QString& html, const QString& url, const QString& encoding = QString(),
               const QString& charsetSource = QString(), Parse parse = Parse::Folded);
  // An empty document: no body, no links, no tables.
  explicit HtmlDocument(const QString& url);
  // An empty document of a page that could not be loaded, and why.
  struct LoadFailure {
    QString why;
  };
  HtmlDocument(const QString& url, LoadFailure failure);
  ~HtmlDocument();
  HtmlDocument(const HtmlDocument&) = delete;
  HtmlDocument& operator=(const HtmlDocument&) = delete;

  [[nodiscard]] const QString& url() const { return m_url; }
  [[nodiscard]] bool isEmpty() const { return m_output == nullptr; }
  [[nodiscard]] const QString& encoding() const { return m_encoding; }
  [[nodiscard]] const QString& charsetSource() const { return m_charsetSource; }
  [[nodiscard]] const QString& failure() const { return m_failure; }
  [[nodiscard]] QList<HtmlLink> links() const;     // a and area elements with href, document order
  [[nodiscard]] QStringList images() const;        // absolute src of every img, document order
  [[nodiscard]] HtmlElement body() const;          // null for an empty document
  [[nodiscard]] QList<HtmlElement> tables() const; // all tables in document order, nested ones included
  // The rendered text of a region: each element's text without the removed elements, a
  // blank line between two elements (line breaks written as CR LF).
  [[nodiscard]] QString text(const HtmlRegion& region) const;
  // The absolute src of every img inside the region and not removed, in document order.
  [[nodiscard]] QStringList images(const HtmlRegion& region) const;
  // The links (a and area with href) inside the region and not removed, in document order.
  [[nodiscard]] QList<HtmlLink> links(const HtmlRegion& region) const;
  // The element of a node of this document's tree (null for a node that is no element).
  [[nodiscard]] HtmlElement element(const GumboInternalNode* node) const;
  // The root element (html); null for an empty document.
  [[nodiscard]] HtmlElement root() const;

  // The page as a libxml2 tree for XPath, built from the same parse on first use and kept
  // with the document; each element's _private is its parser node. Null for an empty document.
  [[nodiscard]] _xmlDoc* xmlTree() const;

  // The text the document was parsed from, in UTF-8.
  [[nodiscard]] const QByteArray& sourceUtf8() const { return m_utf8; }

  // How deep the elements of html nest, counted roughly the way the tree builder nests
  // them (void elements, raw text and end tags that the parser implies are taken into
  // account); the count stops as soon as it passes limit.
  [[nodiscard]] static int nestingDepth(QStringView html, int limit);
  // Deeper pages are refused: the tree builder's time grows faster than the depth.
  static constexpr int kMaxNestingDepth = 4096;

private:
  friend class HtmlElement;
  QString m_url;
  QString m_baseUrl;
  QString m_encoding;
  QString m_charsetSource;
  QString m_failure;
  QByteArray m_utf8;                            // the text gumbo parsed; nodes point into it
  std::unique_ptr<PageArena> m_arena;           // holds the whole tree of m_output
  std::vector<std::unique_ptr<char[]>> m_texts; // texts put back into a tree built without the arena
  GumboInternalOutput* m_output = nullptr;
  mutable std::once_flag m_xmlOnce;
  mutable _xmlDoc* m_xml = nullptr;
};

class QNetworkAccessManager;
class QNetworkReply;
class ScriptRenderer;

class HiddenBrowser : public QObject {
  Q_OBJECT
public:
  explicit HiddenBrowser(QObject* parent = nullptr);
  ~HiddenBrowser() override;

  // The size cap of a page unless set otherwise; a saved page read from a file keeps it too.
  static constexpr qint64 kDefaultMaxBytes = 8 * 1024 * 1024;

  // Limits of one page: time-out (default 30 s), size cap (default 8 MB); at most 10 redirects.
  void setTimeoutMs(int ms);
  void setMaxBytes(qint64 bytes);
  // A pause between parsing a page and announcing it (default 0).
  void setSettleMs(int ms);
  // Which client fetches http: and https: pages: libcurl (the default, it reads answers in
  // blocks) or the Qt network layer, which also fetches file: pages. Both give the same
  // documents and the same failures.
  enum class WebClient { Curl, QtNetwork };
  void setWebClient(WebClient client);

  // Starts loading an address; a load Navigate started that is still running is cancelled first.
  void Navigate(const QString& url);
  // Cancels every load in progress (Navigate's and Load's); no signal follows for them.
  void Stop();

  // Starts loading an address beside any other load and returns its ticket; PageLoaded
  // follows with that ticket, always from the event loop. The limits above apply to each.
  quint64 Load(const QString& url);

  // The final address of the last completed load (after redirects).
  [[nodiscard]] QString finalUrl() const;

  // Pages of the loads started after this call are rendered before they are read: loaded
  // with their scripts on until they settle, their document then read back as HTML and
  // parsed like a fetched page. pictures: the rendered pages load their pictures.
  void setRenderScripts(bool render, bool pictures = false);
  [[nodiscard]] bool renderScripts() const;
  // How the renderer is started, the first time a load asks for one. Without one, pages that
  // should be rendered are read as served (with a log line). A program that can render sets
  // the default for every browser it makes, before it makes them.
  using RendererFactory = std::function<std::unique_ptr<ScriptRenderer>()>;
  void setRendererFactory(RendererFactory factory);
  static void setDefaultRendererFactory(RendererFactory factory);
  [[nodiscard]] static bool canRender();
  // Ends the renderer, cancelling the rendered loads; a later rendered load starts a new one.
  void releaseRenderer();
  [[nodiscard]] bool rendererRunning() const;
  // How many times this browser has started a renderer.
  [[nodiscard]] int rendererStarts() const;

Q_SIGNALS:
  // The document of a completed load and the address that was asked for in Navigate.
  void DocumentComplete(std::shared_ptr<const HtmlDocument> document, const QString& url);
  // The document of a load started with Load, and the address it was given.
  void PageLoaded(quint64 ticket, std::shared_ptr<const HtmlDocument> document, const QString& url);

private:
  struct Private;
  std::unique_ptr<Private> d;
};

// Decodes page bytes: charset from the Content-Type header, a byte-order mark, a <meta>
// in the first 1024 bytes, else detection, else GB18030; any GB label decodes as GB18030.
// encoding, when given, receives the charset used, and source the clue that chose it
// (PageCharset::Choice::source, or "redetected" when a declared charset did not fit the bytes).
QString decodePage(const QByteArray& bytes, const QString& contentTypeHeader, QString* encoding = nullptr,
                   QString* source = nullptr);
