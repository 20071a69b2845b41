#pragma once

#include <QString>

#include <exception>

// A failure that ends the current transfer command (the local store cannot be marked or
// read). A failed row is not one: it is listed in the error log and the work goes on.
class TransferFailure : public std::exception {
public:
  explicit TransferFailure(QString message) : m_message(std::move(message)), m_bytes(m_message.toUtf8()) {}
  [[nodiscard]] const QString& message() const { return m_message; }
  [[nodiscard]] const char* what() const noexcept override { return m_bytes.constData(); }

private:
  QString m_message;
  QByteArray m_bytes;
};
