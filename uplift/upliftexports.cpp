// The library's export: a plain C function without arguments or result, found by name.
#include "shared/installpaths.h"
#include "uplift/updatenotice.h"

#include <QApplication>

#include <memory>

namespace {

// The host program brings its application object; a caller without one gets one for the call.
std::unique_ptr<QApplication> applicationForCall() {
  if (QCoreApplication::instance()) return nullptr;
  static int argc = 1;
  static char name[] = "Uplift";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QApplication>(argc, argv);
}

} // namespace

extern "C" Q_DECL_EXPORT void ShowUpdate() {
  const auto app = applicationForCall();
  UpdateNotice::show(InstallPaths::ofRunningProgram().dir());
}
