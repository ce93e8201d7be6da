// Service support: the box's text from "service.org", the box, and the support tool started only
// after it; and how outside programs are started.
#include "shell/ServiceSupport.h"

#include "hub/HubFixture.h"
#include "hub/Qrconfig.h"
#include "shared/CodePage.h"
#include "shared/Define.h"
#include "shell/ProgramStart.h"
#include "shell/TrayCommands.h"
#include "shell/TrayDoubles.h"
#include "support/BoundedChild.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace traytest;

// A function: the shared constants are built after this file's globals may be.
std::string notice() {
    // The closing line break puts the text of "service.org" on its own line below the notice.
    return "\r\n" + HeaderConstants::updateNotice + "\r\n";
}

// A shell script that writes `marker` when it runs.
void writeScript(const std::filesystem::path& path, const std::filesystem::path& marker,
                 bool executable = true) {
    // The marker's path stands in single quotes in the script, so spaces in it do no harm, but it
    // must not contain a single quote itself.
    writeFileBytes(path, "#!/bin/sh\necho started > '" + marker.string() + "'\n");
    ::chmod(path.c_str(), executable ? 0755 : 0644);
}

// Waits (generously: a loaded machine starts programs slowly) until `path` exists.
bool appears(const std::filesystem::path& path) {
    // The steady clock keeps the limit right even when the system time is changed during the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(ReadServiceOrg, TheNoticeAndTheFileAsItIs) {
    TempDir dir;
    // The other expectations are built from the same constant and would follow any change to it;
    // only this length notices one.
    EXPECT_EQ(HeaderConstants::updateNotice.size(), 152u);
    EXPECT_EQ(readServiceOrg(dir.path()), notice()) << "no file";

    writeFileBytes(dir / "service.org", "");
    EXPECT_EQ(readServiceOrg(dir.path()), notice()) << "an empty file adds not even a line break";

    writeFileBytes(dir / "service.org", "ABC");
    EXPECT_EQ(readServiceOrg(dir.path()), notice() + "ABC\r\n");

    // The two high bytes are not valid UTF-8 and the line ends are bare "\n", so a decoding or
    // line-end conversion would alter the text. The closing "\r\n" is added even though the file
    // already ends with a line break.
    const std::string raw = "Servis \xE8\x9A\nline2\n";
    writeFileBytes(dir / "service.org", raw);
    EXPECT_EQ(readServiceOrg(dir.path()), notice() + raw + "\r\n") << "no conversion of any kind";

    // The file has to go first, since a folder cannot be created over it. A folder opens no
    // readable text, so only the notice remains.
    std::filesystem::remove(dir / "service.org");
    std::filesystem::create_directory(dir / "service.org");
    EXPECT_EQ(readServiceOrg(dir.path()), notice()) << "unreadable";
}

// A FIFO there would hold the tray's command (and the program's end) for good, a link to a
// device that never ends would eat the memory; a file past 64 KiB is no service text either.
TEST(ReadServiceOrg, OnlyARegularFileOfAtMost64KiBIsShown) {
    const std::vector<std::pair<const char*, std::function<void(const TempDir&)>>> kinds = {
        {"a FIFO",
         [](const TempDir& dir) {
             ::mkfifo((dir / "service.org").c_str(), 0600);
         }},
        {"a link to /dev/zero",
         [](const TempDir& dir) {
             std::filesystem::create_symlink("/dev/zero", dir / "service.org");
         }},
        {"65537 bytes",
         [](const TempDir& dir) {
             // One byte over the limit of 65536.
             writeFileBytes(dir / "service.org", std::string(65537, 'S'));
         }},
    };
    for (const auto& [name, plant] : kinds) {
        SCOPED_TRACE(name);
        TempDir dir;
        plant(dir);
        // The read runs in a child process with a time limit, so a read that blocks or never ends
        // gives an empty result here instead of hanging the whole test program.
        const auto text =
            inChildWithin(std::chrono::seconds(10), [&] { return readServiceOrg(dir.path()); });
        ASSERT_TRUE(text.has_value()) << "waited";
        EXPECT_EQ(*text, notice());
    }
    // The limit is inclusive: exactly 65536 bytes are still shown in full.
    TempDir dir;
    writeFileBytes(dir / "service.org", std::string(65536, 'S'));
    EXPECT_EQ(readServiceOrg(dir.path()), notice() + std::string(65536, 'S') + "\r\n");
}

TEST(ProgramStart, OnlyARegularExecutableFileIsStarted) {
    TempDir dir;
    EXPECT_EQ(startProgram(dir / "missing"), ProgramStart::NotInstalled);
    EXPECT_EQ(startProgram("relative/tool"), ProgramStart::NotInstalled);
    // Folders usually carry execute bits too, so looking at the permission alone would let this
    // one through.
    EXPECT_EQ(startProgram(dir.path()), ProgramStart::NoPermission) << "a folder";
    writeScript(dir / "plain", dir / "plain.ran", false);
    EXPECT_EQ(startProgram(dir / "plain"), ProgramStart::NoPermission);

    writeScript(dir / "tool", dir / "tool.ran");
    EXPECT_EQ(startProgram(dir / "tool"), ProgramStart::Started);
    // Started says only that the program was launched; it runs on its own, so its marker has to be
    // waited for.
    EXPECT_TRUE(appears(dir / "tool.ran"));
    EXPECT_FALSE(std::filesystem::exists(dir / "plain.ran"));
}

TEST(ProgramStart, TheFirstRunnableCandidateInTheFoldersOrder) {
    TempDir first;
    TempDir second;
    // "a" exists nowhere, "b" may not be run in the first folder but may in the second, and "c"
    // could run as well. The search must go past the missing and the forbidden file, start the
    // second folder's "b" and stop before "c".
    writeScript(first / "b", first / "b.ran", false);
    writeScript(second / "b", second / "b.ran");
    writeScript(second / "c", second / "c.ran");
    EXPECT_EQ(startFirstProgram({{"a", {}}, {"b", {}}, {"c", {}}}, {first.path(), second.path()}),
              ProgramStart::Started);
    EXPECT_TRUE(appears(second / "b.ran"));
    EXPECT_FALSE(std::filesystem::exists(second / "c.ran"));

    // With no runnable file left, a forbidden one decides the answer: NoPermission tells more than
    // NotInstalled, which is kept for names found in no folder.
    EXPECT_EQ(startFirstProgram({{"b", {}}}, {first.path()}), ProgramStart::NoPermission);
    EXPECT_EQ(startFirstProgram({{"z", {}}}, {first.path(), second.path()}),
              ProgramStart::NotInstalled);
    // A relative folder would make the program found depend on the current directory.
    for (const auto& folder : programSearchFolders()) {
        EXPECT_TRUE(folder.is_absolute()) << folder;
    }
}

class ServiceSupport : public HubFixture {
protected:
    // The commands object in each test works with these; as fixture members they outlive it.
    QrConfig qrSettings;
    RecordingBoxes boxes;
    RecordingPrinter printer;
    RecordingWindows windows;
};

TEST_F(ServiceSupport, TheBoxThenTheSupportTool) {
    TDM& dm = makeHub("");
    TrayCommands commands(dm, qrSettings, printer, windows, dir / "lumira");
    writeFileBytes(dir / "service.org", "Servis s.r.o.\r\n0900 123 456");
    // Despite its ending this is a shell script; the system goes by the "#!" line, not by the
    // name.
    writeScript(dir / "servisna_podpora.exe", dir / "support.ran");

    // Starts as true, so the test fails if the box is never shown and the probe never looks.
    bool startedBeforeClosed = true;
    // Puts itself in front of the recording service, runs onShow while the box counts as open,
    // then passes the call on so that boxes still records it. It is destroyed before the fixture's
    // boxes, so the service it puts back is still alive.
    struct Probe final : MessageBoxService {
        std::function<void()> onShow;
        MessageBoxService* previous = setMessageBoxService(this);
        ~Probe() override { setMessageBoxService(previous); }
        int show(void* owner, const QString& caption, const QString& text,
                 unsigned flags) override {
            onShow();
            return previous->show(owner, caption, text, flags);
        }
    } probe;
    // Must be set before the click, because calling an empty std::function throws.
    probe.onShow = [&] {
        // Give a tool started too early time to show itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        startedBeforeClosed = std::filesystem::exists(dir / "support.ran");
    };
    commands.ServisnaPodporaClick();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, QString::fromUtf8("Servisná podpora Lumira Pay s.r.o."));
    EXPECT_EQ(boxes.shown()[0].text,
              codepage::ansiToQString(notice() + "Servis s.r.o.\r\n0900 123 456\r\n"));
    EXPECT_EQ(boxes.shown()[0].flags, MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
    EXPECT_FALSE(startedBeforeClosed);
    EXPECT_TRUE(appears(dir / "support.ran"));
}

TEST_F(ServiceSupport, TheBoxEndsAtANulAndAMissingToolIsNoError) {
    TDM& dm = makeHub("");
    TrayCommands commands(dm, qrSettings, printer, windows, dir / "lumira");
    // The length is given because the constructor would otherwise stop at the NUL: 5 bytes, the
    // NUL and 6 more make 12.
    writeFileBytes(dir / "service.org", std::string("shown\0hidden", 12));
    commands.ServisnaPodporaClick();
    ASSERT_EQ(boxes.shown().size(), 1u);
    // The line break added after the file's text lies behind the NUL and is cut off with it, so
    // none is expected. The single box also shows that the missing tool was not reported.
    EXPECT_EQ(boxes.shown()[0].text, codepage::ansiToQString(notice() + "shown"));
}

} // namespace
