#pragma once

#include <QIcon>

// The bulletin's pictures: freedesktop icons from the theme, the style's own where the
// theme has none.
namespace DirectPictures {

[[nodiscard]] QIcon program(); // the program, shown in the about box
[[nodiscard]] QIcon window();  // the bulletin window
[[nodiscard]] QIcon update();  // "最新公告"
[[nodiscard]] QIcon about();   // "关于公告栏"
[[nodiscard]] QIcon node();    // every node of the tree

} // namespace DirectPictures
