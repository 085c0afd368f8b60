// Content decoding on arbitrary bodies and Content-Encoding values (the input's first line is
// the header's value, the rest the body), and a round trip: the body compressed by zlib as
// gzip, zlib and raw deflate data must decode to itself.
#include "ContentDecoding.h"
#include "FuzzSupport.h"

#include <zlib.h>

namespace {

/// Body compressed in the format WindowBits selects, at Level.
QByteArray Compress(const QByteArray& Body, int WindowBits, int Level) {
    z_stream stream{};
    FUZZ_CHECK(deflateInit2(&stream, Level, Z_DEFLATED, WindowBits, 8, Z_DEFAULT_STRATEGY) == Z_OK);
    QByteArray out(qsizetype(deflateBound(&stream, uLong(Body.size()))) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Body.constData()));
    stream.avail_in = uInt(Body.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    FUZZ_CHECK(deflate(&stream, Z_FINISH) == Z_STREAM_END);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

void CheckRoundTrip(const QByteArray& Body, const QByteArray& Encoding, int WindowBits, int Level) {
    QByteArray error;
    const auto decoded = DecodeContent(Compress(Body, WindowBits, Level), Encoding, error);
    FUZZ_CHECK(decoded.has_value());
    FUZZ_CHECK(*decoded == Body);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const TFuzzSplit split = SplitFirstLine(Data, Size);
    const QByteArray& head = split.Head.Bytes();
    const QByteArray& rest = split.Rest.Bytes();

    QByteArray error;
    const auto decoded = DecodeContent(rest, head, error);
    FUZZ_CHECK(decoded.has_value() || !error.isEmpty());

    const int level = Size > 0 ? Data[0] % 10 : Z_DEFAULT_COMPRESSION;
    CheckRoundTrip(rest, "gzip", 15 + 16, level);
    CheckRoundTrip(rest, "deflate", 15, level);
    CheckRoundTrip(rest, "Deflate", -15, level);
    return 0;
}
