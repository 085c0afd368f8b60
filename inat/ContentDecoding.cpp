#include "ContentDecoding.h"

#include <QList>

#include <zlib.h>

namespace {

constexpr int GzipWindowBits = 15 + 16; // gzip header and trailer only
constexpr int ZlibWindowBits = 15;
constexpr int RawWindowBits = -15;

/// Inflates Data in one piece; nothing when it is not one complete stream (or, for gzip, a
/// run of complete members) of the format WindowBits selects.
std::optional<QByteArray> Inflate(const QByteArray& Data, int WindowBits) {
    z_stream stream{};
    if (inflateInit2(&stream, WindowBits) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.constData()));
    stream.avail_in = uInt(Data.size());

    QByteArray out;
    out.resize(Data.size() * 8 + 4096);
    qsizetype written = 0;
    bool complete = false;
    for (;;) {
        if (written == out.size())
            out.resize(out.size() * 2);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + written);
        stream.avail_out = uInt(out.size() - written);
        const int result = inflate(&stream, Z_NO_FLUSH);
        written = out.size() - qsizetype(stream.avail_out);
        if (result == Z_STREAM_END) {
            if (stream.avail_in > 0 && WindowBits == GzipWindowBits &&
                inflateReset(&stream) == Z_OK)
                continue;
            complete = stream.avail_in == 0;
            break;
        }
        // Z_BUF_ERROR with room left in the output means the input ended inside the stream.
        if (result == Z_OK || (result == Z_BUF_ERROR && stream.avail_out == 0))
            continue;
        break;
    }
    inflateEnd(&stream);
    if (!complete)
        return std::nullopt;
    out.resize(written);
    return out;
}

} // namespace

std::optional<QByteArray> DecodeContent(const QByteArray& Body, const QByteArray& ContentEncoding,
                                        QByteArray& Error) {
    QByteArray body = Body;
    const QList<QByteArray> encodings = ContentEncoding.split(',');
    for (auto encoding = encodings.crbegin(); encoding != encodings.crend(); ++encoding) {
        const QByteArray name = encoding->trimmed().toLower();
        std::optional<QByteArray> decoded;
        if (name.isEmpty() || name == "identity")
            continue;
        if (name == "gzip" || name == "x-gzip") {
            decoded = Inflate(body, GzipWindowBits);
        } else if (name == "deflate") {
            decoded = Inflate(body, ZlibWindowBits);
            if (!decoded)
                decoded = Inflate(body, RawWindowBits);
        } else {
            Error = "Unsupported content encoding '" + name + "'";
            return std::nullopt;
        }
        if (!decoded) {
            Error = "Corrupt " + name + " content";
            return std::nullopt;
        }
        body = std::move(*decoded);
    }
    return body;
}
