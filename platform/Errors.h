#pragma once

#include <QString>

#include <stdexcept>

/// The application's one exception type: a failure that carries a readable message.
/// Messages meant for the user are Russian, protocol and data faults English; the window
/// shows `Message()` in a standard error box.
class TError : public std::runtime_error {
public:
    explicit TError(const QString& Message)
        : std::runtime_error(Message.toStdString()) {}

    /// The message as the user sees it (the UTF-8 text of what()).
    QString Message() const { return QString::fromUtf8(what()); }
};
