#pragma once

#include "INatClient.h"

#include <QString>

#include <chrono>

/// The Russian advice shown above a failed download's own message: what happened, and what the
/// user can do. Retry names how to try again, e.g. "нажмите «Загрузить» ещё раз". A 429 names
/// the wait the service asked for (WaitText).
QString DownloadFailureAdvice(const TDownloadError& Failure, const QString& Retry);

/// A wait as Russian words after «подождать»: "1 секунду", "2 минуты", "5 часов". Rounded up:
/// to whole seconds under a minute, whole minutes under an hour, whole hours beyond; at least
/// one second.
QString WaitText(std::chrono::milliseconds Wait);
