// The program's one exception type: errors travel up as exceptions carrying a message for the user.
#pragma once

#include <QString>

#include <stdexcept>

class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}

    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};
