// A stand-in for iNaturalist on 127.0.0.1 that answers every request with one hostile body, to
// measure the running program against it (bench/inat/hostile-peaks.sh):
//
//     HostileINatServer <port> <case>
//
// endless         200 with a body of spaces that never ends (no length, no chunks), written as
//                 fast as loopback carries it
// dense-numbers   200, gzip, decoding to just under 64 MiB of [0,0,…]
// dense-arrays    200, gzip, decoding to just under 64 MiB of [[],[],…]
// deep-nesting    200, gzip, decoding to just under 64 MiB of [[[…]]]
// duplicate-keys  200, gzip, decoding to just under 64 MiB of {"a":0,"a":0,…}
//
// It runs until it is killed.
#include "FakeINatServer.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>
#include <functional>
#include <map>

namespace {

// Just under the client's 64 MiB cap on the decoded body.
constexpr qsizetype DenseBytes = qsizetype(64) * 1024 * 1024 - 16;

/// Prefix, then Item repeated, then Suffix, DenseBytes long at most.
QByteArray Repeated(const QByteArray& Prefix, const QByteArray& Item, const QByteArray& Last,
                    const QByteArray& Suffix) {
    const qsizetype count =
        (DenseBytes - Prefix.size() - Last.size() - Suffix.size()) / Item.size();
    QByteArray body;
    body.reserve(DenseBytes);
    body += Prefix;
    for (qsizetype i = 0; i < count; ++i)
        body += Item;
    return body + Last + Suffix;
}

QByteArray Nested() {
    const qsizetype depth = DenseBytes / 2;
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

const std::map<QByteArray, std::function<QByteArray()>> DenseBodies = {
    {"dense-numbers",
     [] {
         return Repeated("[", "0,", "0", "]");
     }},
    {"dense-arrays",
     [] {
         return Repeated("[", "[],", "[]", "]");
     }},
    {"deep-nesting", Nested},
    {"duplicate-keys",
     [] {
         return Repeated("{", "\"a\":0,", "\"a\":0", "}");
     }},
};

/// Answers each request on Socket, once its header has come, with Answer.
void OnRequest(QTcpSocket* Socket, const std::function<void(QTcpSocket*)>& Answer) {
    auto received = std::make_shared<QByteArray>();
    QObject::connect(Socket, &QTcpSocket::readyRead, Socket, [Socket, Answer, received] {
        *received += Socket->readAll();
        if (received->contains("\r\n\r\n")) {
            received->clear();
            Answer(Socket);
        }
    });
    QObject::connect(Socket, &QTcpSocket::disconnected, Socket, &QObject::deleteLater);
}

void SendEndless(QTcpSocket* Socket) {
    Socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
    const QByteArray chunk(0x10000, ' ');
    const auto fill = [Socket, chunk] {
        while (Socket->state() == QAbstractSocket::ConnectedState &&
               Socket->bytesToWrite() < 16 * chunk.size())
            Socket->write(chunk);
    };
    QObject::connect(Socket, &QTcpSocket::bytesWritten, Socket, fill);
    fill();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QByteArray kind = arguments.value(2).toLatin1();
    if (arguments.size() != 3 || (kind != "endless" && DenseBodies.count(kind) == 0)) {
        std::fprintf(stderr, "usage: HostileINatServer <port> endless|dense-numbers|dense-arrays|"
                             "deep-nesting|duplicate-keys\n");
        return 2;
    }

    std::function<void(QTcpSocket*)> answer = SendEndless;
    if (kind != "endless") {
        const QByteArray body = TFakeINatServer::Compress(DenseBodies.at(kind)(), 31);
        const QByteArray header = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                  "Content-Encoding: gzip\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n";
        answer = [header, body](QTcpSocket* Socket) {
            Socket->write(header + body);
        };
    }

    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, arguments[1].toUShort())) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%s\n", qPrintable(arguments[1]));
        return 1;
    }
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, answer] {
        while (QTcpSocket* socket = server.nextPendingConnection())
            OnRequest(socket, answer);
    });
    std::fprintf(stderr, "listening on 127.0.0.1:%u (%s)\n", server.serverPort(), kind.constData());
    return application.exec();
}
