#pragma once
// One running copy per user and program file. The running copy listens on a local socket in the
// user's runtime folder, named from the user id and the program's file name and open to the
// user only; a second copy finds it by connecting, tells it to come forward (the running copy,
// which has no window to show, ignores the message) and ends. Copies under other file names
// do not see each other. A socket file that nobody answers on is left over from a copy that
// died: it is removed before listening. One that answers is never removed.
#include <QObject>
#include <QString>

class QLocalServer;

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // `programFileName`: the program's file name without its folder.
    explicit SingleInstance(const QString& programFileName, QObject* parent = nullptr);

    const QString& serverName() const { return name_; }
    // A running copy answers; it has been told to restore itself.
    bool anotherCopyRuns();
    enum class Listen { listening, anotherCopy, failed };
    // Starts listening. anotherCopy when a copy answers after all (it started in between);
    // failed when the socket cannot be made (errorString says why).
    Listen listen();
    QString errorString() const;

private:
    QString name_;
    QLocalServer* server_ = nullptr;
};
