// The library's exports: plain C functions without arguments or result, found by name.
#include "direct/directentry.h"
#include "shared/installpaths.h"

#include <QApplication>

#include <memory>

namespace {

// The host program brings its application object; a caller without one gets one for the call.
std::unique_ptr<QApplication> applicationForCall() {
  if (QCoreApplication::instance()) return nullptr;
  static int argc = 1;
  static char name[] = "Direct";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QApplication>(argc, argv);
}

} // namespace

extern "C" Q_DECL_EXPORT void ShowUpdateForm() {
  const auto app = applicationForCall();
  DirectEntry::showUpdateForm(InstallPaths::ofRunningProgram().dir());
}

extern "C" Q_DECL_EXPORT void ShowDirectForm() {
  const auto app = applicationForCall();
  DirectEntry::showDirectForm(InstallPaths::ofRunningProgram().dir());
}
