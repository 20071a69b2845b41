/*
 * Each entry point builds a bulletin window over the install folder's store and stops silently
 * when FormShow fails, because FormShow has already warned the user.
 */
#include "direct/directentry.h"
#include "direct/directlog.h"
#include "direct/dtform.h"

#include <memory>

namespace DirectEntry {

void showUpdateForm(const QString& installDir) {
  auto form = std::make_unique<TDirectForm>(installDir);
  if (!form->FormShow()) return;
  QString error;
  const int added = form->FetchBulletins(&error);
  if (added < 0) {
    qCWarning(lcDirect) << "no bulletin update:" << error;
    return;
  }
  // An update that brought no new items shows no window.
  if (added > 0) form->exec();
}

void showDirectForm(const QString& installDir) {
  auto form = std::make_unique<TDirectForm>(installDir);
  if (!form->FormShow()) return;
  form->exec();
}

} // namespace DirectEntry
