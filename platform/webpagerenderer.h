#pragma once

#include "platform/scriptrenderer.h"

#include <map>
#include <memory>
#include <vector>

class QWebEngineProfile;
class RenderJob;
class RenderPage;

// The renderer of the hidden browser on Qt WebEngine: each page is an off-screen page of
// one off-the-record profile of its own, with scripts on and nothing else a page could use
// to reach out of it: no plugins, no windows, no downloads, no permissions, no local files,
// pictures only when asked for. A page is read once it has loaded and nothing in it is left
// that could change it (nothing loading, no request, timer or frame callback pending, no
// connection open) and its document has rested for kStillMs; when the page has work whose
// end cannot be seen (an interval, a long timer, a connection), once it has been quiet for
// kQuietMs (no request of its own pending, no change to its document); or at its time-out.
class WebPageRenderer : public ScriptRenderer {
  Q_OBJECT
public:
  explicit WebPageRenderer(QObject* parent = nullptr);
  ~WebPageRenderer() override;

  void render(quint64 ticket, const RenderRequest& request) override;
  void cancel(quint64 ticket) override;

  // The engine's rules, applied before the application object exists: shared drawing
  // contexts, no GPU, timers of pages that nobody looks at not slowed down, the reader's
  // sandbox rule as root, and the offscreen platform where no display is reachable.
  static void prepareEngine();
  // Makes every hidden browser of the program able to render (prepareEngine must have run).
  static void installAsDefault();

  static constexpr int kQuietMs = 500;
  static constexpr int kStillMs = 50;

private:
  friend class RenderJob;
  void finish(quint64 ticket, RenderedPage page);
  RenderPage* takePage();
  void returnPage(RenderPage* page, bool reusable);

  QWebEngineProfile* m_profile = nullptr;
  std::map<quint64, std::unique_ptr<RenderJob>> m_jobs;
  std::vector<RenderPage*> m_pages; // every page alive
  std::vector<RenderPage*> m_idle;  // pages waiting for their next job
};
