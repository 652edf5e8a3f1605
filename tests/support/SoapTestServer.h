/*
 * Runs a scripted HTTP server for SOAP calls on its own thread, so that a test can block on a
 * child process while requests are still answered. The constructor starts the thread, moves a
 * QTcpServer into it and waits there until the server listens on a port the system picks. Each
 * connection collects its bytes in a buffer of its own; serve parses every complete request that
 * buffer holds, records it under the mutex, asks the handler for the answer and writes it back.
 * The handler runs on the server thread, while requests and clearRequests are called from the test
 * thread under the same mutex.
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>

namespace vk::test {

// A scripted HTTP server on 127.0.0.1 (a port of the system's choosing) that runs
// in its own thread, so that a test can wait for a child process while it answers.
class SoapTestServer {
public:
    struct Request {
        QByteArray requestLine;
        QList<QPair<QByteArray, QByteArray>> headers;  // in the order received
        QByteArray body;

        QByteArray header(const QByteArray& name) const
        {
            for (const auto& [n, v] : headers)
                if (n.compare(name, Qt::CaseInsensitive) == 0)
                    return v;
            return {};
        }
        // The second space-separated token of the request line, for example "/soap" from "POST
        // /soap HTTP/1.1"; it is empty when that token is absent.
        QByteArray path() const { return requestLine.split(' ').value(1); }
        // The text between <name> and </name>; empty when missing.
        QByteArray element(const QByteArray& name) const
        {
            const QByteArray open = '<' + name + '>';
            // Only the first occurrence is found, and only a tag written without attributes. For
            // example, a body of "<a>1</a>" gives a = 0 and b = 4, so mid(3, 1) returns "1".
            const qsizetype a = body.indexOf(open);
            const qsizetype b = body.indexOf("</" + name + '>', a);
            return a < 0 || b < 0 ? QByteArray() : body.mid(a + open.size(), b - a - open.size());
        }
        // The method name of the SOAPMethodName header ("...#WarrantySale").
        QByteArray method() const { return header("SOAPMethodName").split('#').value(1); }
        // The method of the envelope's start tag (<m:NAME ...>).
        QByteArray envelopeMethod() const
        {
            // For "<m:Sale xmlns..." this returns "Sale"; the name must be followed by a space, or
            // the result is empty.
            const qsizetype a = body.indexOf("<m:");
            const qsizetype b = body.indexOf(' ', a);
            return a < 0 || b < 0 ? QByteArray() : body.mid(a + 3, b - a - 3);
        }
    };
    struct Response {
        int status = 200;
        QByteArray body;
        int delayMs = 0;     // hold the answer this long
        bool close = false;  // close the connection without an answer
    };
    using Handler = std::function<Response(const Request&, int index)>;

    explicit SoapTestServer(Handler handler) : m_handler(std::move(handler))
    {
        // The thread must run before the blocking call below, or the queued lambda would never be
        // executed and the constructor would hang.
        m_thread.start();
        m_server = new QTcpServer;
        m_server->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_server,
            [this] {
                // The connection is made with m_server as its context, so accept runs on the
                // server thread.
                QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] { accept(); });
                m_server->listen(QHostAddress::LocalHost, 0);
                // The blocking call means m_port is set before the constructor returns, which is
                // why port() can read it without the mutex.
                m_port = m_server->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }
    ~SoapTestServer()
    {
        // The server lives on the server thread, so it is deleted there; the sockets it handed out
        // are its children and go with it. Only then is the thread stopped.
        QMetaObject::invokeMethod(m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    SoapTestServer(const SoapTestServer&) = delete;
    SoapTestServer& operator=(const SoapTestServer&) = delete;

    quint16 port() const { return m_port; }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QString url(const QString& path) const { return QStringLiteral("http://") + host() + path; }

    QList<Request> requests() const
    {
        QMutexLocker lock(&m_mutex);
        // A copy is returned, so the test can keep reading it while new requests arrive.
        return m_requests;
    }
    void clearRequests()
    {
        QMutexLocker lock(&m_mutex);
        m_requests.clear();
    }

    // A reply envelope for method with the given elements in order.
    static QByteArray reply(const QByteArray& method, const QList<QPair<QByteArray, QByteArray>>& elements,
                            const QByteArray& soapPrefix = "SOAP")
    {
        // For example, reply("Sale", {{"Ok", "1"}}) yields an envelope whose body holds
        // <m:SaleResponse ...><Ok>1</Ok></m:SaleResponse>; soapPrefix only changes the Envelope
        // and Body prefix.
        QByteArray b = "<?xml version=\"1.0\"?><" + soapPrefix + ":Envelope xmlns:" + soapPrefix +
                       "=\"urn:schemas-xmlsoap-org:soap.v1\"><" + soapPrefix + ":Body><m:" + method +
                       "Response xmlns:m=\"urn:myserver/soap\">";
        for (const auto& [n, v] : elements)
            b += '<' + n + '>' + v + "</" + n + '>';
        b += "</m:" + method + "Response></" + soapPrefix + ":Body></" + soapPrefix + ":Envelope>";
        return b;
    }

private:
    void accept()
    {
        while (QTcpSocket* s = m_server->nextPendingConnection()) {
            // Each socket gets its own buffer, shared with its readyRead lambda so that it lives
            // as long as that connection does.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                *buffer += s->readAll();
                serve(s, *buffer);
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    }

    void serve(QTcpSocket* s, QByteArray& buffer)
    {
        for (;;) {
            // Until the blank line that ends the headers has arrived, nothing is parsed and the
            // buffer waits for more data.
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            Request r;
            // Lines are split on '\n' and then trimmed, which also removes the '\r' of each line.
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            r.requestLine = lines.value(0).trimmed();
            qsizetype length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon < 0)
                    continue;
                const QByteArray name = line.left(colon).trimmed(), value = line.mid(colon + 1).trimmed();
                r.headers.push_back({name, value});
                // Without a Content-Length header the body is taken to be empty.
                if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                    length = value.toLongLong();
            }
            // When the body is incomplete, the buffer is kept whole and parsed again from the
            // start on the next readyRead.
            if (buffer.size() < end + 4 + length)
                return;
            r.body = buffer.mid(end + 4, length);
            // Removing the consumed bytes lets the loop serve further requests already sitting in
            // the buffer.
            buffer.remove(0, end + 4 + length);
            int index = 0;
            {
                QMutexLocker lock(&m_mutex);
                // The index counts requests since construction or the last clearRequests, starting
                // from 0.
                index = static_cast<int>(m_requests.size());
                m_requests.push_back(r);
            }
            // The handler is called outside the lock, so it may call requests() without
            // deadlocking on the non-recursive mutex.
            const Response answer = m_handler(r, index);
            if (answer.close) {
                // Aborting drops the connection, and any further requests left in the buffer are
                // never answered.
                s->abort();
                return;
            }
            // Status 200 is sent as "200 OK" and any other status, such as 500, as "500 Error".
            const QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) +
                                   (answer.status == 200 ? " OK" : " Error") +
                                   "\r\nContent-Type: text/xml\r\nContent-Length: " +
                                   QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body;
            if (answer.delayMs > 0) {
                // QPointer keeps a socket that was deleted after disconnecting from being written
                // to; the loop goes on at once, so a later request in the buffer can be answered
                // before this delayed one.
                QPointer<QTcpSocket> alive(s);
                QTimer::singleShot(answer.delayMs, s, [alive, out] {
                    if (alive)
                        alive->write(out);
                });
            } else {
                s->write(out);
            }
        }
    }

    Handler m_handler;
    QThread m_thread;
    QTcpServer* m_server = nullptr;
    quint16 m_port = 0;
    // mutable lets requests(), a const method, lock it.
    mutable QMutex m_mutex;
    QList<Request> m_requests;
};

} // namespace vk::test
