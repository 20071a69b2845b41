#pragma once

#include <QString>

#include <exception>

// A failure that ends the current transfer command (the local store cannot be marked or
// read). A failed row is not one: it is listed in the error log and the work goes on.
class TransferFailure : public std::exception {
public:
  explicit TransferFailure(QString message) : m_message(std::move(message)), m_bytes(m_message.toUtf8()) {}
  // The server of the local store went away: store names it as a message may, reason says why.
  [[nodiscard]] static TransferFailure storeUnreachable(const QString& store, const QString& reason) {
    TransferFailure f(QStringLiteral("Cannot reach the store %1: %2").arg(store, reason));
    f.m_store = store;
    f.m_reason = reason;
    f.m_storeLost = true;
    return f;
  }

  [[nodiscard]] const QString& message() const { return m_message; }
  [[nodiscard]] bool storeLost() const { return m_storeLost; }
  [[nodiscard]] const QString& store() const { return m_store; }
  [[nodiscard]] const QString& reason() const { return m_reason; }
  [[nodiscard]] const char* what() const noexcept override { return m_bytes.constData(); }

private:
  QString m_message;
  QByteArray m_bytes;
  QString m_store;
  QString m_reason;
  bool m_storeLost = false;
};
