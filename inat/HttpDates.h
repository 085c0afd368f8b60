#pragma once

#include <QByteArrayView>
#include <QDateTime>

#include <optional>

/// An HTTP date in any of the three forms of RFC 9110 (IMF-fixdate "Sun, 06 Nov 1994
/// 08:49:37 GMT", the obsolete RFC 850 form "Sunday, 06-Nov-94 08:49:37 GMT" and asctime's
/// "Sun Nov  6 08:49:37 1994"), as UTC. A two-digit RFC 850 year that would lie more than 50
/// years after Now is taken from the century before. Nothing for any other text.
std::optional<QDateTime> ParseHttpDate(QByteArrayView Text, const QDateTime& Now);
