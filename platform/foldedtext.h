#pragma once

#include <QByteArray>

#include <cstddef>
#include <string_view>
#include <vector>

struct GumboInternalOutput;

// The tree builder reads a page one character at a time, and a Chinese page is mostly long
// runs of characters that never change what it does: outside ASCII, no character is a tag
// delimiter, white space, an entity or a null. FoldedText hands the parser the page with
// every such run of more than one character folded into one private-use character (the same
// run always into the same one), then puts the runs back into the tree it built: texts,
// comments, attribute names and values, and the source pieces and offsets, which point into
// the page as written again. The tree is the same as that of the page parsed as written;
// only the line and column numbers of source positions count a folded run as one character.
//
// A page that already holds characters of the planes the folds use, or a character reference
// to one, is parsed as written.
class FoldedText {
public:
  // Folds utf8 (valid UTF-8, which must outlive this object and the tree).
  explicit FoldedText(const QByteArray& utf8);

  // Whether anything was folded; when not, text() is the page as written.
  [[nodiscard]] bool folded() const { return !m_runs.empty(); }
  // The text to parse.
  [[nodiscard]] const QByteArray& text() const { return folded() ? m_folded : m_source; }

  // Puts the runs back into a tree parsed from text(). New strings are taken from allocate
  // (each block must live as long as the tree).
  using Allocate = void* (*)(void* context, std::size_t size);
  void unfold(GumboInternalOutput* output, Allocate allocate, void* context) const;

  // The offset in the page as written of an offset in text().
  [[nodiscard]] std::size_t sourceOffset(std::size_t foldedOffset) const;

private:
  struct Fold {
    std::size_t foldedEnd; // where the fold's character ends in text()
    std::size_t grown;     // how much longer the page as written is up to there
  };
  const QByteArray& m_source;
  QByteArray m_folded;
  std::vector<std::string_view> m_runs; // the run of each private-use character, by number
  std::vector<Fold> m_folds;            // every fold in text order
  mutable std::size_t m_hint = 0;       // the number of folds before the offset asked last
};
