#pragma once

#include <QImage>
#include <QTextBrowser>

// A collected article's content shown as the reader would lay it out, for the dry run and the
// picked cut. The content is the sites' own HTML: its pictures and links load nothing, neither
// from this machine nor from the network (the picture list names the pictures).
class ContentView : public QTextBrowser {
  Q_OBJECT
public:
  explicit ContentView(QWidget* parent = nullptr) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
  }

  // A blank picture, not a null answer: for a null one the rich-text layer reads a local
  // file of the picture's name itself.
  QVariant loadResource(int type, const QUrl&) override {
    if (type != QTextDocument::ImageResource) return QVariant(QString());
    QImage blank(1, 1, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    return blank;
  }
};
