#pragma once

#include "INatClient.h"

#include <QString>


/// The Russian advice shown above a failed download's own message: what happened, and what the
/// user can do. Retry names how to try again, e.g. "нажмите «Загрузить» ещё раз". A 429 names
/// the wait the service asked for.
QString DownloadFailureAdvice(const TDownloadError& Failure, const QString& Retry);
