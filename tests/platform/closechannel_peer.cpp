// The other process of the close channel tests.
//   closechannel_peer listen <caption> close|keep|silent
//     listens as a window with that caption, prints "listening" once it does, and answers
//     every request: closes (answers and ends), stays open, or never answers.
//   closechannel_peer send <caption> <timeout ms>
//     sends a close request and prints the answer's name.
#include "platform/closechannel.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 4) return 64;
  const QString& caption = args.at(2);

  if (args.at(1) == QLatin1String("send")) {
    const auto answer = CloseChannel::requestClose(caption, args.at(3).toInt());
    std::printf("%s\n", qPrintable(CloseChannel::answerName(answer)));
    return 0;
  }
  if (args.at(1) != QLatin1String("listen")) return 64;

  const QString decision = args.at(3);
  CloseListener listener(caption);
  QObject::connect(&listener, &CloseListener::closeRequested, &app, [&] {
    if (decision == QLatin1String("close")) {
      listener.reply(true);
      app.quit();
    } else if (decision == QLatin1String("keep")) {
      listener.reply(false);
    }
  });
  if (!listener.listen()) {
    std::printf("refused %s\n", qPrintable(listener.lastError()));
    return 2;
  }
  std::printf("listening\n");
  std::fflush(stdout);
  return app.exec();
}
