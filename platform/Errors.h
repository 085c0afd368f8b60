#pragma once

#include <QString>

#include <stdexcept>
#include <utility>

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

/// A failure shown with advice: Advice is the first line the user reads, in Russian, saying
/// what happened and what to do; the failure's own Message (English protocol text, say)
/// follows it as the details, kept for a report.
class TAdvisedError : public TError {
public:
    TAdvisedError(QString Advice, const QString& Message)
        : TError(Message)
        , FAdvice(std::move(Advice)) {}

    const QString& Advice() const { return FAdvice; }

private:
    QString FAdvice;
};
