#include "DownloadFailures.h"

#include <array>

namespace {

/// Count and the Russian form of its unit that follows the number (accusative): the forms for
/// 1, 2 to 4 and 5 (and 11 to 14).
QString CountOf(qint64 Count, const std::array<const char*, 3>& Forms) {
    const qint64 lastTwo = Count % 100;
    const qint64 last = Count % 10;
    const char* form = Forms[2];
    if (lastTwo < 11 || lastTwo > 14) {
        if (last == 1)
            form = Forms[0];
        else if (last >= 2 && last <= 4)
            form = Forms[1];
    }
    return QString::number(Count) + u' ' + QString::fromUtf8(form);
}

const QString AskReport = QStringLiteral(
    "Попробуйте позже; если ошибка повторится, сообщите о ней, приложив текст ниже.");

} // namespace

QString WaitText(std::chrono::milliseconds Wait) {
    const qint64 seconds = std::max<qint64>(1, (Wait.count() + 999) / 1000);
    if (seconds < 60)
        return CountOf(seconds, {"секунду", "секунды", "секунд"});
    if (seconds < 3600)
        return CountOf((seconds + 59) / 60, {"минуту", "минуты", "минут"});
    return CountOf((seconds + 3599) / 3600, {"час", "часа", "часов"});
}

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
    case TDownloadFailure::Throttled: {
        const auto* status = dynamic_cast<const THttpStatusError*>(&Failure);
        const std::chrono::milliseconds wait =
            status != nullptr ? status->RetryAfter() : std::chrono::milliseconds::zero();
        return QStringLiteral("iNaturalist просит подождать %1: от программы пришло слишком много "
                              "запросов подряд. Затем %2.")
            .arg(WaitText(wait), Retry);
    }
    case TDownloadFailure::Refused:
        return QStringLiteral("iNaturalist отклонил запрос. ") + AskReport;
    case TDownloadFailure::BrokenAnswer:
        return QStringLiteral("iNaturalist прислал ответ, который программа не может прочитать. ") +
               AskReport;
    }
    return AskReport;
}
