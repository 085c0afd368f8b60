/*
 * Turns a failed download into Russian advice for the user. A switch on the failure's kind picks a
 * sentence naming the cause. Where waiting may cure the failure, the caller's Retry wording is put
 * in through %1. A refused request or an unreadable answer instead ends with the shared request to
 * report the error.
 */
#include "DownloadFailures.h"

#include <chrono>

namespace {

const QString AskReport = QStringLiteral(
    "Попробуйте позже; если ошибка повторится, сообщите о ней, приложив текст ниже.");

} // namespace

QString DownloadFailureAdvice(const TDownloadError& Failure, const QString& Retry) {
    switch (Failure.Kind()) {
    case TDownloadFailure::NoConnection:
        return QStringLiteral("Нет связи с iNaturalist. Проверьте подключение к интернету и %1.")
            .arg(Retry);
    case TDownloadFailure::TimedOut:
        return QStringLiteral("iNaturalist не ответил вовремя: связь слишком медленная или сервис "
                              "перегружен. Подождите немного и %1.")
            .arg(Retry);
    case TDownloadFailure::Unavailable:
        return QStringLiteral(
                   "Сервис iNaturalist временно недоступен. Подождите несколько минут и %1.")
            .arg(Retry);
    case TDownloadFailure::Throttled:
        return QStringLiteral("iNaturalist просит подождать %1: от программы пришло слишком много "
                              "запросов подряд. Затем %2.")
            .arg(WaitText(std::chrono::ceil<std::chrono::seconds>(Failure.RetryAfter())), Retry);
    case TDownloadFailure::Refused:
        return QStringLiteral("iNaturalist отклонил запрос. ") + AskReport;
    case TDownloadFailure::BrokenAnswer:
        return QStringLiteral("iNaturalist прислал ответ, который программа не может прочитать. ") +
               AskReport;
    }
    // Reached only when Kind returns a value none of the cases above name; the advice then falls
    // back to the request to report.
    return AskReport;
}
