#pragma once

#include <QByteArray>

#include <optional>

/// The body cap, the one figure for the client's bodies as received and as decoded (and
/// DecodeContent's default): 64 MiB, far above a real page (0.2 to 3 MB) and far below what a
/// compression bomb would expand to.
inline constexpr qsizetype DefaultMaxDecodedSize = qsizetype(64) * 1024 * 1024;

/// Undoes the Content-Encoding of an HTTP body. The client names the encodings it accepts
/// itself (gzip and deflate, no Brotli), so it also decodes them itself.
///
/// ContentEncoding is the header's value: a comma-separated list applied in order, so it is
/// undone from the last entry back; "identity" and empty entries are skipped, names are
/// compared ignoring case. "gzip" (and "x-gzip") accepts concatenated members; "deflate"
/// accepts the zlib format and, as some servers send it, raw deflate data. Returns nothing
/// when an encoding is unknown, the data is corrupt or truncated, or a decoded stage would
/// exceed MaxSize bytes (checked while inflating, so a bomb stops at the cap); Error then
/// names why: "Unsupported content encoding '<name>'", "Corrupt <name> content" or "Decoded
/// response body exceeds <MaxSize> bytes".
std::optional<QByteArray> DecodeContent(const QByteArray& Body, const QByteArray& ContentEncoding,
                                        QByteArray& Error,
                                        qsizetype MaxSize = DefaultMaxDecodedSize);
