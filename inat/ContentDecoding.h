#pragma once

#include <QByteArray>

#include <optional>

/// Undoes the Content-Encoding of an HTTP body. The client names the encodings it accepts
/// itself (gzip and deflate, no Brotli), so it also decodes them itself.
///
/// ContentEncoding is the header's value: a comma-separated list applied in order, so it is
/// undone from the last entry back; "identity" and empty entries are skipped, names are
/// compared ignoring case. "gzip" (and "x-gzip") accepts concatenated members; "deflate"
/// accepts the zlib format and, as some servers send it, raw deflate data. Returns nothing
/// when an encoding is unknown or the data is corrupt or truncated; Error then names why.
std::optional<QByteArray> DecodeContent(const QByteArray& Body, const QByteArray& ContentEncoding,
                                        QByteArray& Error);
