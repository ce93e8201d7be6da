#include "platform/IniFile.h"

#include "support/FaultyFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

mode_t fileMode(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(IniFile, IntegerRule) {
    struct Case {
        const char* text;
        std::optional<int> value;
    } cases[] = {
        {"20008", 20008},
        {"0x4E28", 20008},
        {"0X4e28", 20008},
        {"  -1 ", -1},
        {"+5", 5},
        {"-2147483648", INT32_MIN},
        {"0xFFFFFFFF", -1},
        {"0xFF0000", 16711680},
        {"2147483648", std::nullopt},
        {"0x100000000", std::nullopt},
        {"", std::nullopt},
        {"0x", std::nullopt},
        {"abc", std::nullopt},
        {"12a", std::nullopt},
        {"1.5", std::nullopt},
        {"0x-1", std::nullopt},
        {"+-1", std::nullopt},
        {"$10", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseIniInteger(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(IniFile, ReadsNamesCaseInsensitivelyAndTrimsValues) {
    TempDir dir;
    writeFileBytes(dir / "a.ini", "; a comment=1\r\n"
                                  "[Terminal]\r\n"
                                  "  Host =  10.0.0.1  \r\n"
                                  "empty=\r\n"
                                  "port=abc\r\n"
                                  "host=second wins not\r\n"
                                  "[terminal]\r\n"
                                  "type=2\r\n"
                                  "[program]\r\n"
                                  ";debug=1\r\n"
                                  "flag=7\r\n");
    IniFile ini(dir / "a.ini");
    EXPECT_EQ(ini.readString("TERMINAL", "HOST", "x"), "10.0.0.1");
    EXPECT_EQ(ini.readString("terminal", "empty", "default"), "") << "an empty value is a value";
    EXPECT_EQ(ini.readString("terminal", "missing", "default"), "default");
    EXPECT_EQ(ini.readInteger("terminal", "port", 20008), 20008);
    EXPECT_EQ(ini.readInteger("terminal", "empty", 5), 5);
    // Only the first section of a repeated name is looked at.
    EXPECT_EQ(ini.readInteger("terminal", "type", 0), 0);
    EXPECT_FALSE(ini.readBool("program", "debug", false)) << "commented out";
    EXPECT_TRUE(ini.readBool("program", "flag", false));
    EXPECT_TRUE(ini.readBool("nosection", "flag", true));
    EXPECT_FALSE(ini.hasKey("nosection", "flag"));
}

TEST(IniFile, LongTextIsCutAndLfFilesAreRead) {
    TempDir dir;
    writeFileBytes(dir / "a.ini", "[s]\nlong=" + std::string(3000, 'x') + "\nnext=1");
    IniFile ini(dir / "a.ini");
    EXPECT_EQ(ini.readString("s", "long", ""), std::string(IniFile::maxTextLength, 'x'));
    EXPECT_EQ(ini.readInteger("s", "next", 0), 1);
}

TEST(IniFile, MissingFileReadsAsEmptyAndIsNotCreated) {
    TempDir dir;
    IniFile ini(dir / "none.ini");
    EXPECT_EQ(ini.readInteger("s", "k", 42), 42);
    ini.commit();
    EXPECT_FALSE(std::filesystem::exists(dir / "none.ini"));
}

TEST(IniFile, NewFileGetsSectionsInOrderOfFirstWrite) {
    TempDir dir;
    IniFile ini(dir / "n.ini");
    ini.writeString("terminal", "protocol", "v116r02");
    ini.writeInteger("timeouts", "read", 5000);
    ini.writeString("terminal", "terminal_ID", "T1");
    ini.writeBool("program", "debug", true);
    ini.commit();
    EXPECT_EQ(readFileBytes(dir / "n.ini"), "[terminal]\r\nprotocol=v116r02\r\nterminal_ID=T1\r\n"
                                            "[timeouts]\r\nread=5000\r\n"
                                            "[program]\r\ndebug=1\r\n");
}

TEST(IniFile, ChangesKeepEverythingElseWhereItStands) {
    TempDir dir;
    writeFileBytes(dir / "e.ini", "; written by hand\n"
                                  "[Terminal]\n"
                                  "PORT=1\n"
                                  "psw=secret\n"
                                  "odd line without equals\n"
                                  "\n"
                                  "[RB4700]\n"
                                  "host=h\n");
    IniFile ini(dir / "e.ini");
    ini.writeInteger("terminal", "port", 20008);   // in place, spelling kept
    ini.writeString("terminal", "type", "2");      // new: after the section's last line
    ini.writeString("csobEcr2", "integrator", ""); // new section at the end
    ini.commit();
    EXPECT_EQ(readFileBytes(dir / "e.ini"), "; written by hand\n"
                                            "[Terminal]\n"
                                            "PORT=20008\n"
                                            "psw=secret\n"
                                            "odd line without equals\n"
                                            "type=2\n"
                                            "\n"
                                            "[RB4700]\n"
                                            "host=h\n"
                                            "[csobEcr2]\n"
                                            "integrator=\n");
}

// A hand-edited file with both line ends: each line the writes leave alone keeps its bytes, a
// changed value keeps its own line's end, and added lines take the end most lines of the file
// have (here LF: five LF against three CRLF).
TEST(IniFile, EachLineKeepsItsOwnLineEnd) {
    TempDir dir;
    writeFileBytes(dir / "m.ini", "; hand-written\r\n"
                                  "[a]\n"
                                  "x=1\r\n"
                                  "y=2\n"
                                  "z=3\n"
                                  "\n"
                                  "[b]\r\n"
                                  "note=one\rtwo\n"
                                  "k=v");
    IniFile ini(dir / "m.ini");
    ini.writeInteger("a", "x", 10);
    ini.writeInteger("a", "y", 20);
    ini.writeString("a", "z", "3"); // unchanged: no write
    ini.writeString("a", "new", "n");
    ini.commit();
    const std::string upToTheLastLine = "; hand-written\r\n"
                                        "[a]\n"
                                        "x=10\r\n"
                                        "y=20\n"
                                        "z=3\n"
                                        "new=n\n"
                                        "\n"
                                        "[b]\r\n"
                                        "note=one\rtwo\n";
    EXPECT_EQ(readFileBytes(dir / "m.ini"), upToTheLastLine + "k=v");
    // A lone CR is a byte of its line, not a line end.
    EXPECT_EQ(ini.readString("b", "note", ""), "one\rtwo");
    EXPECT_EQ(ini.readString("b", "k", ""), "v");

    // The last line, changed, still has no end; one added after it gets the usual end first.
    ini.writeString("b", "k", "w");
    ini.commit();
    EXPECT_EQ(readFileBytes(dir / "m.ini"), upToTheLastLine + "k=w");
    ini.writeString("c", "q", "1");
    ini.commit();
    EXPECT_EQ(readFileBytes(dir / "m.ini"), upToTheLastLine + "k=w\n[c]\nq=1\n");
}

// The line end that added lines take: the one most lines have; on a tie the first line's; CRLF
// when no line has one. A CR before the file's end without an LF ends no line.
TEST(IniFile, AddedLinesTakeTheUsualLineEnd) {
    const struct Case {
        const char* before;
        const char* after; // after writing [a] n=2
    } cases[] = {
        {"[a]\r\nk=1\nj=1\n", "[a]\r\nk=1\nj=1\nn=2\n"},
        {"[a]\nk=1\r\nj=1\r\n", "[a]\nk=1\r\nj=1\r\nn=2\r\n"},
        {"[a]\nk=1\r\n", "[a]\nk=1\r\nn=2\n"},
        {"[a]\r\nk=1\n", "[a]\r\nk=1\nn=2\r\n"},
        {"[a]\r\nk=1", "[a]\r\nk=1\r\nn=2\r\n"},
        {"[a]\nk=1", "[a]\nk=1\nn=2\n"},
        {"[a]", "[a]\r\nn=2\r\n"},
        {"[a]\nk=1\r", "[a]\nk=1\nn=2\n"},
        {"[a]\nk=1\r\r\n", "[a]\nk=1\r\r\nn=2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.before)));
        TempDir dir;
        writeFileBytes(dir / "u.ini", c.before);
        IniFile ini(dir / "u.ini");
        ini.writeString("a", "n", "2");
        ini.commit();
        EXPECT_EQ(readFileBytes(dir / "u.ini"), c.after);
    }
}

// The writes of a save reach the file in one replacement, whole or not at all: a replacement that
// fails (a full disk) leaves the file as it was, with none of the changes; a later commit takes
// them all. A commit without a change replaces nothing, so the file stays as it stands.
TEST(IniFile, WritesReachTheFileInOneReplacementWholeOrNotAtAll) {
    TempDir dir;
    const std::string before = "; by hand\n[a]\r\nx=1\r\n[b]\ny = 2\n";
    const std::string after = "; by hand\n[a]\r\nx=10\r\nn=new\n[b]\ny=20\n[c]\nz=3\n";
    writeFileBytes(dir / "s.ini", before);
    IniFile ini(dir / "s.ini");
    ini.writeInteger("a", "x", 10);
    ini.writeString("a", "n", "new");
    ini.writeString("b", "y", "2"); // as it stands: its spacing stays
    ini.writeInteger("b", "y", 20);
    ini.writeInteger("c", "z", 3);
    EXPECT_EQ(readFileBytes(dir / "s.ini"), before) << "nothing before the commit";

    FaultyFiles refusing;
    refusing.faultAt(0, FaultyFiles::Fault::Refuse);
    EXPECT_THROW(ini.commit(refusing), IniFileError);
    EXPECT_EQ(readFileBytes(dir / "s.ini"), before);

    FaultyFiles files;
    ini.commit(files);
    EXPECT_EQ(readFileBytes(dir / "s.ini"), after);
    EXPECT_EQ(files.steps, std::vector<std::string>{"replace s.ini"});

    IniFile unchanged(dir / "s.ini");
    unchanged.writeInteger("a", "x", 10);
    unchanged.writeString("a", "n", "new");
    FaultyFiles none;
    unchanged.commit(none);
    EXPECT_TRUE(none.steps.empty());
}

TEST(IniFile, ValuesCannotAddLines) {
    TempDir dir;
    IniFile ini(dir / "c.ini");
    ini.writeString("terminal", "terminal_ID", std::string("T1\r\n[program]\npsw=x\0y", 22));
    ini.commit();
    IniFile back(dir / "c.ini");
    EXPECT_EQ(back.readString("terminal", "terminal_ID", ""), "T1[program]psw=xy");
    EXPECT_FALSE(back.hasKey("program", "psw"));
    EXPECT_EQ(readFileBytes(dir / "c.ini"), "[terminal]\r\nterminal_ID=T1[program]psw=xy\r\n");
}

TEST(IniFile, FailedWriteRaisesAndLeavesNoFile) {
    TempDir dir;
    IniFile ini(dir / "missing-folder" / "x.ini");
    ini.writeString("a", "b", "c");
    EXPECT_THROW(ini.commit(), IniFileError);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing-folder"));
}

TEST(IniFile, UnreadableFileRaisesIniFileError) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder.ini");
    try {
        IniFile ini(dir / "folder.ini");
        ADD_FAILURE() << "no error";
    } catch (const IniFileError& error) {
        EXPECT_NE(std::string(error.what()).find((dir / "folder.ini").string()), std::string::npos)
            << "the message names the file: " << error.what();
    }
}

TEST(IniFile, FileModes) {
    TempDir dir;
    IniFile secret(dir / "s.ini", IniFile::Access::OwnerOnly);
    secret.writeString("a", "psw", "x");
    secret.commit();
    EXPECT_EQ(fileMode(dir / "s.ini"), 0600u);

    // A secret file found with a wider mode is narrowed by the next write.
    writeFileBytes(dir / "t.ini", "[a]\n");
    std::filesystem::permissions(dir / "t.ini", std::filesystem::perms(0644));
    IniFile narrowed(dir / "t.ini", IniFile::Access::OwnerOnly);
    narrowed.writeString("a", "psw", "x");
    narrowed.commit();
    EXPECT_EQ(fileMode(dir / "t.ini"), 0600u);

    // An ordinary file keeps the mode it was given.
    writeFileBytes(dir / "u.ini", "[a]\n");
    std::filesystem::permissions(dir / "u.ini", std::filesystem::perms(0640));
    IniFile shared(dir / "u.ini");
    shared.writeString("a", "k", "v");
    shared.commit();
    EXPECT_EQ(fileMode(dir / "u.ini"), 0640u);
}

TEST(IniFile, LinkedFileStaysALink) {
    TempDir dir;
    std::filesystem::create_directory(dir / "real");
    writeFileBytes(dir / "real" / "c.ini", "[a]\r\nk=1\r\n");
    std::filesystem::create_symlink(dir / "real" / "c.ini", dir / "c.ini");
    IniFile linked(dir / "c.ini");
    linked.writeString("a", "k", "2");
    linked.commit();
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "c.ini"));
    EXPECT_EQ(readFileBytes(dir / "real" / "c.ini"), "[a]\r\nk=2\r\n");
}

} // namespace
