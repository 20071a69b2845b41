#include "platform/foldedtext.h"

#include <gumbo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace {

// Runs are numbered into the private-use characters of planes 15 and 16, leaving out the
// two noncharacters at the end of each plane; every one is four bytes in UTF-8, led by
// 0xF3 or 0xF4.
constexpr std::size_t kPlaneSize = 0xFFFE;
constexpr std::size_t kMaxRuns = 2 * kPlaneSize;
constexpr std::size_t kFoldBytes = 4;

bool isFoldLead(unsigned char c) {
  return c == 0xF3 || c == 0xF4;
}

void appendFold(QByteArray& out, std::size_t number) {
  const char32_t cp = number < kPlaneSize ? char32_t(0xF0000 + number) : char32_t(0x100000 + number - kPlaneSize);
  const char bytes[kFoldBytes] = {char(0xF0 | (cp >> 18)), char(0x80 | ((cp >> 12) & 0x3F)),
                                  char(0x80 | ((cp >> 6) & 0x3F)), char(0x80 | (cp & 0x3F))};
  out.append(bytes, kFoldBytes);
}

std::size_t foldNumber(const unsigned char* p) {
  const char32_t cp = (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
                      char32_t(p[3] & 0x3F);
  return cp < 0x100000 ? cp - 0xF0000 : cp - 0x100000 + kPlaneSize;
}

// The first byte at or after i that is not ASCII (n when none is), eight bytes at a time.
std::size_t skipAscii(const unsigned char* data, std::size_t i, std::size_t n) {
  while (i + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, data + i, 8);
    if (word & 0x8080808080808080ULL) break;
    i += 8;
  }
  while (i < n && data[i] < 0x80)
    ++i;
  return i;
}

// Whether a character reference in the page (written in ASCII, so never folded) names a
// character of the fold planes: the parser would put that character into a text, where it
// could not be told from a fold.
bool refersToFoldPlanes(const unsigned char* data, std::size_t n) {
  for (std::size_t i = 0; i + 2 < n; ++i) {
    const void* amp = std::memchr(data + i, '&', n - 2 - i);
    if (!amp) break;
    i = std::size_t(static_cast<const unsigned char*>(amp) - data);
    if (data[i + 1] != '#') continue;
    std::size_t k = i + 2;
    const bool hex = data[k] == 'x' || data[k] == 'X';
    if (hex) ++k;
    std::uint64_t value = 0;
    for (; k < n; ++k) {
      const unsigned char c = data[k];
      int digit = -1;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (hex && c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      if (digit < 0) break;
      value = std::min<std::uint64_t>(value * (hex ? 16 : 10) + std::uint64_t(digit), 0x7FFFFFFF);
    }
    if (value >= 0xF0000 && value <= 0x10FFFF) return true;
    i = k - 1;
  }
  return false;
}

} // namespace

FoldedText::FoldedText(const QByteArray& utf8) : m_source(utf8) {
  const auto* data = reinterpret_cast<const unsigned char*>(utf8.constData());
  const std::size_t n = std::size_t(utf8.size());
  // Nearly every page is ASCII markup around runs of text: find the first run before any work.
  std::size_t i = skipAscii(data, 0, n);
  if (i == n || refersToFoldPlanes(data, n)) return;
  m_folded.reserve(utf8.size());
  std::unordered_map<std::string_view, std::size_t> numbers;
  std::size_t copied = 0; // the source up to here is in m_folded
  std::size_t grown = 0;
  while (i < n) {
    i = skipAscii(data, i, n);
    if (i == n) break;
    std::size_t end = i;
    while (end < n && data[end] >= 0x80) {
      if (isFoldLead(data[end])) {
        // The page uses the folds' own characters: it is parsed as written.
        m_runs.clear();
        m_folds.clear();
        m_folded.clear();
        m_folded.squeeze();
        return;
      }
      ++end;
    }
    // A run no longer than a fold is left as it is (a single character, mostly).
    if (end - i > kFoldBytes) {
      const std::string_view run(utf8.constData() + i, end - i);
      auto found = numbers.find(run);
      if (found == numbers.end()) {
        if (m_runs.size() == kMaxRuns) {
          i = end;
          continue;
        }
        found = numbers.emplace(run, m_runs.size()).first;
        m_runs.push_back(run);
      }
      m_folded.append(utf8.constData() + copied, qsizetype(i - copied));
      appendFold(m_folded, found->second);
      grown += run.size() - kFoldBytes;
      m_folds.push_back({std::size_t(m_folded.size()), grown});
      copied = end;
    }
    i = end;
  }
  m_folded.append(utf8.constData() + copied, qsizetype(n - copied));
}

std::size_t FoldedText::sourceOffset(std::size_t foldedOffset) const {
  // The tree is walked nearly in text order: the fold found last time, or the next one,
  // mostly answers the next question.
  auto fits = [&](std::size_t k) {
    return (k == 0 || m_folds[k - 1].foldedEnd <= foldedOffset) &&
           (k == m_folds.size() || foldedOffset < m_folds[k].foldedEnd);
  };
  std::size_t k = m_hint;
  if (!fits(k)) {
    if (k < m_folds.size() && fits(k + 1))
      ++k;
    else
      k = std::size_t(std::upper_bound(m_folds.begin(), m_folds.end(), foldedOffset,
                                       [](std::size_t offset, const Fold& f) { return offset < f.foldedEnd; }) -
                      m_folds.begin());
  }
  m_hint = k;
  return k == 0 ? foldedOffset : foldedOffset + m_folds[k - 1].grown;
}

void FoldedText::unfold(GumboInternalOutput* output, Allocate allocate, void* context) const {
  if (!folded() || !output) return;
  const char* const base = m_folded.constData();
  const std::size_t size = std::size_t(m_folded.size());

  auto text = [&](const char*& s) {
    if (!s) return;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    std::size_t length = 0;
    std::size_t grows = 0;
    for (; p[length]; ++length)
      if (isFoldLead(p[length]) && foldNumber(p + length) < m_runs.size()) {
        grows += m_runs[foldNumber(p + length)].size() - kFoldBytes;
        length += kFoldBytes - 1;
      }
    if (grows == 0) return;
    char* out = static_cast<char*>(allocate(context, length + grows + 1));
    char* w = out;
    for (std::size_t k = 0; k < length;) {
      if (isFoldLead(p[k]) && foldNumber(p + k) < m_runs.size()) {
        const std::string_view run = m_runs[foldNumber(p + k)];
        std::memcpy(w, run.data(), run.size());
        w += run.size();
        k += kFoldBytes;
      } else {
        *w++ = char(p[k++]);
      }
    }
    *w = '\0';
    s = out;
  };
  auto position = [&](GumboSourcePosition& pos) { pos.offset = unsigned(sourceOffset(pos.offset)); };
  auto piece = [&](GumboStringPiece& piece) {
    if (!piece.data || piece.data < base || piece.data > base + size) return;
    const std::size_t begin = std::size_t(piece.data - base);
    const std::size_t from = sourceOffset(begin);
    const std::size_t to = sourceOffset(begin + piece.length);
    piece.data = m_source.constData() + from;
    piece.length = to - from;
  };

  std::vector<GumboNode*> stack{output->document};
  while (!stack.empty()) {
    GumboNode* node = stack.back();
    stack.pop_back();
    GumboVector* children = nullptr;
    switch (node->type) {
    case GUMBO_NODE_DOCUMENT:
      text(node->v.document.name);
      text(node->v.document.public_identifier);
      text(node->v.document.system_identifier);
      children = &node->v.document.children;
      break;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      GumboElement& e = node->v.element;
      piece(e.original_tag);
      piece(e.original_end_tag);
      position(e.start_pos);
      position(e.end_pos);
      for (unsigned int i = 0; i < e.attributes.length; ++i) {
        auto* a = static_cast<GumboAttribute*>(e.attributes.data[i]);
        text(a->name);
        text(a->value);
        piece(a->original_name);
        piece(a->original_value);
        position(a->name_start);
        position(a->name_end);
        position(a->value_start);
        position(a->value_end);
      }
      children = &e.children;
      break;
    }
    default: // text, white space, CDATA, comments
      text(node->v.text.text);
      piece(node->v.text.original_text);
      position(node->v.text.start_pos);
      break;
    }
    if (children)
      for (unsigned int i = 0; i < children->length; ++i)
        stack.push_back(static_cast<GumboNode*>(children->data[i]));
  }
}
