#include "platform/qt/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace {

constexpr int probeTimeoutMs = 2000;

} // namespace

SingleInstance::SingleInstance(const QString& programFileName, QObject* parent) : QObject(parent) {
    // The runtime folder belongs to the user (mode 0700); the user id keeps copies of different
    // users apart where it falls back to a shared folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    name_ = QDir(folder).filePath(QStringLiteral("lumira-%1-%2.socket")
                                      .arg(static_cast<qulonglong>(::getuid()))
                                      .arg(programFileName));
}

bool SingleInstance::anotherCopyRuns() {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(probeTimeoutMs)) {
        return false;
    }
    socket.write("restore\n");
    socket.waitForBytesWritten(probeTimeoutMs);
    socket.disconnectFromServer();
    return true;
}

SingleInstance::Listen SingleInstance::listen() {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_->nextPendingConnection()) {
            // Nothing to restore: the program lives in the tray. Read and drop the message.
            connect(peer, &QLocalSocket::readyRead, peer, [peer] { peer->readAll(); });
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        }
    });
    // A copy that answers keeps its socket. Qt binds a socket with access options elsewhere and
    // renames it over the name, which would silently take the name from a running copy: so ask
    // first, right before listening.
    if (anotherCopyRuns()) {
        return Listen::anotherCopy;
    }
    if (server_->listen(name_)) {
        return Listen::listening;
    }
    if (server_->serverError() != QAbstractSocket::AddressInUseError) {
        return Listen::failed;
    }
    // Left over from a copy that died: nobody answered on it just now.
    QLocalServer::removeServer(name_);
    return server_->listen(name_) ? Listen::listening : Listen::failed;
}

QString SingleInstance::errorString() const {
    return server_ != nullptr ? server_->errorString() : QString();
}
