/*
 * Checks that one copy of a program per user holds a local socket and that later copies notice it.
 * The fixture points XDG_RUNTIME_DIR at a private temporary folder, so a copy running on the
 * developer's machine can't affect the results. Each test builds several SingleInstance objects in
 * one process, which stand in for separate copies.
 */
#include "platform/qt/SingleInstance.h"

#include "support/TempDir.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    SingleInstanceTest() {
        ::chmod(runtime.path().c_str(), 0700);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        // The value is copied before setenv runs, because setenv may invalidate the pointer getenv
        // returned.
        previous = old != nullptr ? old : "";
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    }
    ~SingleInstanceTest() override {
        if (previous.empty()) {
            ::unsetenv("XDG_RUNTIME_DIR");
        } else {
            ::setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
        }
    }

    TempDir runtime;
    std::string previous;
};

TEST_F(SingleInstanceTest, TheFirstCopyListensForTheUserOnly) {
    SingleInstance first(QStringLiteral("lumira"));
    EXPECT_TRUE(first.serverName().startsWith(QString::fromStdString(runtime.path().string())));
    EXPECT_FALSE(first.anotherCopyRuns());
    ASSERT_EQ(first.listen(), SingleInstance::Listen::listening);
    struct stat info {};
    ASSERT_EQ(::stat(first.serverName().toLocal8Bit().constData(), &info), 0);
    // 077 masks the group and other bits: mode 0600 gives 0 and passes, 0644 gives 044 and fails.
    EXPECT_EQ(info.st_mode & 077, 0u) << "others can reach the socket";

    SingleInstance second(QStringLiteral("lumira"));
    EXPECT_TRUE(second.anotherCopyRuns());
    // The first object is still in scope and listening, so this call must be refused and not take
    // over its socket.
    EXPECT_EQ(second.listen(), SingleInstance::Listen::anotherCopy);
    // The running copy's socket is still there and still answers.
    SingleInstance third(QStringLiteral("lumira"));
    EXPECT_TRUE(third.anotherCopyRuns());

    // Another file name is another program.
    SingleInstance other(QStringLiteral("lumira-test"));
    EXPECT_FALSE(other.anotherCopyRuns());
}

TEST_F(SingleInstanceTest, ASocketLeftByADeadCopyIsReplaced) {
    SingleInstance copy(QStringLiteral("lumira"));
    // A socket file nobody listens on any more.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = copy.serverName().toLocal8Bit();
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.constData());
    // bind creates the socket file and close doesn't remove it. As listen is never called, a
    // connection is refused, just as after a crash.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);

    EXPECT_FALSE(copy.anotherCopyRuns());
    EXPECT_EQ(copy.listen(), SingleInstance::Listen::listening);
    SingleInstance second(QStringLiteral("lumira"));
    EXPECT_TRUE(second.anotherCopyRuns());
}

} // namespace
