#include "ContentDecoding.h"

#include <QList>
#include <QScopeGuard>

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace {

constexpr int GzipWindowBits = 15 + 16; // gzip header and trailer only
constexpr int ZlibWindowBits = 15;
constexpr int RawWindowBits = -15;

// zlib counts input and output room in 32 bits: buffers are handed over in pieces of at most
// this size, so no count can wrap whatever the buffers' sizes.
constexpr qsizetype ZlibPiece = qsizetype(1) << 30;

enum class TInflateResult { Done, Corrupt, TooLarge };

/// Inflates Data in one piece into Out; Corrupt when it is not one complete stream (or, for
/// gzip, a run of complete members) of the format WindowBits selects, TooLarge as soon as the
/// output would pass MaxSize bytes.
TInflateResult Inflate(const QByteArray& Data, int WindowBits, qsizetype MaxSize, QByteArray& Out) {
    z_stream stream{};
    if (inflateInit2(&stream, WindowBits) != Z_OK)
        return TInflateResult::Corrupt;
    const auto end = qScopeGuard([&stream] { inflateEnd(&stream); });

    const auto* input = reinterpret_cast<const Bytef*>(Data.constData());
    qsizetype inputLeft = Data.size();
    // One byte of room past the cap tells a body of exactly MaxSize bytes from a larger one.
    const qsizetype limit = MaxSize < std::numeric_limits<qsizetype>::max() ? MaxSize + 1 : MaxSize;
    Out.resize(std::min(limit, std::max<qsizetype>(4096, std::min(Data.size(), limit / 8) * 8)));
    qsizetype written = 0;
    for (;;) {
        if (written == Out.size()) {
            if (written >= limit)
                return TInflateResult::TooLarge;
            Out.resize(std::min(limit, Out.size() * 2));
        }
        const auto inputPiece = uInt(std::min(inputLeft, ZlibPiece));
        const auto outputPiece = uInt(std::min(Out.size() - written, ZlibPiece));
        stream.next_in = const_cast<Bytef*>(input);
        stream.avail_in = inputPiece;
        stream.next_out = reinterpret_cast<Bytef*>(Out.data() + written);
        stream.avail_out = outputPiece;
        const int result = inflate(&stream, Z_NO_FLUSH);
        const qsizetype consumed = qsizetype(inputPiece) - qsizetype(stream.avail_in);
        input += consumed;
        inputLeft -= consumed;
        written += qsizetype(outputPiece) - qsizetype(stream.avail_out);
        if (written > MaxSize)
            return TInflateResult::TooLarge;

        if (result == Z_STREAM_END) {
            if (inputLeft > 0 && WindowBits == GzipWindowBits && inflateReset(&stream) == Z_OK)
                continue;
            if (inputLeft > 0)
                return TInflateResult::Corrupt;
            Out.resize(written);
            return TInflateResult::Done;
        }
        // Z_BUF_ERROR only says no progress was possible: with the output full or input still
        // to hand over, the next piece goes on; with neither, the input ended inside the stream.
        if (result == Z_OK || (result == Z_BUF_ERROR && (stream.avail_out == 0 || inputLeft > 0)))
            continue;
        return TInflateResult::Corrupt;
    }
}

} // namespace

std::optional<QByteArray> DecodeContent(const QByteArray& Body, const QByteArray& ContentEncoding,
                                        QByteArray& Error, qsizetype MaxSize) {
    QByteArray body = Body;
    const QList<QByteArray> encodings = ContentEncoding.split(',');
    for (auto encoding = encodings.crbegin(); encoding != encodings.crend(); ++encoding) {
        const QByteArray name = encoding->trimmed().toLower();
        if (name.isEmpty() || name == "identity")
            continue;
        QByteArray decoded;
        TInflateResult result = TInflateResult::Corrupt;
        if (name == "gzip" || name == "x-gzip") {
            result = Inflate(body, GzipWindowBits, MaxSize, decoded);
        } else if (name == "deflate") {
            result = Inflate(body, ZlibWindowBits, MaxSize, decoded);
            if (result == TInflateResult::Corrupt)
                result = Inflate(body, RawWindowBits, MaxSize, decoded);
        } else {
            Error = "Unsupported content encoding '" + name + "'";
            return std::nullopt;
        }
        if (result == TInflateResult::TooLarge) {
            Error = "Decoded response body exceeds " + QByteArray::number(MaxSize) + " bytes";
            return std::nullopt;
        }
        if (result == TInflateResult::Corrupt) {
            Error = "Corrupt " + name + " content";
            return std::nullopt;
        }
        // The stage before is no longer needed: at most two stages are held at a time.
        body = std::move(decoded);
    }
    return body;
}
