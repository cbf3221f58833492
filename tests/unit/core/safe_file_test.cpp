// SPDX-License-Identifier: MIT
// The safe file helper on a real file system: what is not a regular file is never written
// through or replaced, a replaced file keeps its mode, a failure leaves the target and the
// folder as they were, and a streaming file refuses what exists.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "safe_file.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

class SafeFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/lumetra-safe-file-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // The names in the folder: a failed or refused write leaves no temporary file behind.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string In(const std::string& name) const { return dir + "/" + name; }

    std::string dir;
};

// Each kind of path that is not a regular file, made in the test folder; `check` tells that it
// is still what it was and that nothing went through it.
struct Planted {
    const char* kind;
    const char* reason;
    std::function<bool(const std::string& path, const std::string& dir)> make;
    std::function<void(const std::string& path, const std::string& dir)> check;
};

std::vector<Planted> PlantedKinds() {
    return {
        {"FIFO", "it is a FIFO, not a regular file",
         [](const std::string& p, const std::string&) { return ::mkfifo(p.c_str(), 0600) == 0; },
         [](const std::string& p, const std::string&) { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(p))) << p; }},
        {"device", "it is a character device, not a regular file",
         [](const std::string& p, const std::string&) {
             // A null device of our own: only root may make one, and only root could do harm.
             return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
         },
         [](const std::string& p, const std::string&) {
             EXPECT_TRUE(fs::is_character_file(fs::symlink_status(p))) << p;
         }},
        {"directory", "it is a directory, not a regular file",
         [](const std::string& p, const std::string&) { return ::mkdir(p.c_str(), 0700) == 0; },
         [](const std::string& p, const std::string&) {
             EXPECT_TRUE(fs::is_directory(fs::symlink_status(p)));
             EXPECT_TRUE(fs::is_empty(p));
         }},
        {"link to a file", "it is a symbolic link, not a regular file",
         [](const std::string& p, const std::string& d) {
             std::ofstream(d + "/victim") << "victim";
             return ::symlink((d + "/victim").c_str(), p.c_str()) == 0;
         },
         [](const std::string& p, const std::string& d) {
             EXPECT_TRUE(fs::is_symlink(fs::symlink_status(p)));
             EXPECT_EQ(ReadAll(d + "/victim"), "victim") << "written through the link";
         }},
        {"dangling link", "it is a symbolic link, not a regular file",
         [](const std::string& p, const std::string& d) { return ::symlink((d + "/made").c_str(), p.c_str()) == 0; },
         [](const std::string& p, const std::string& d) {
             EXPECT_TRUE(fs::is_symlink(fs::symlink_status(p)));
             EXPECT_FALSE(fs::exists(d + "/made")) << "a file made through the link";
         }},
    };
}

TEST_F(SafeFile, WhatIsNotARegularFileIsRefusedAndLeftAlone) {
    using Write = std::function<std::string(const std::string& path)>;
    const std::pair<const char*, Write> writers[] = {
        {"replace", [](const std::string& p) { return ReplaceFile(p, "new\n").error; }},
        {"append", [](const std::string& p) { return AppendToFile(p, "new\n").error; }},
        {"stream new",
         [](const std::string& p) {
             std::string error;
             bool existed = false;
             StreamingFile f = StreamingFile::CreateNew(p, {}, error, &existed);
             EXPECT_FALSE(f.IsOpen());
             EXPECT_TRUE(existed);
             return error;
         }},
        {"stream append",
         [](const std::string& p) {
             std::string error, content;
             EXPECT_FALSE(StreamingFile::OpenToAppend(p, content, error).IsOpen());
             return error;
         }},
    };
    for (const Planted& planted : PlantedKinds()) {
        for (const auto& [how, write] : writers) {
            const std::string path = In("target");
            if (!planted.make(path, dir)) {
                ASSERT_EQ(errno, EPERM) << planted.kind << ": " << std::strerror(errno);
                continue;  // a device node needs root
            }
            const auto before = Names();
            const std::string error = write(path);
            EXPECT_NE(error.find(path), std::string::npos) << how << ", " << planted.kind << ": " << error;
            EXPECT_NE(error.find(planted.reason), std::string::npos) << how << ", " << planted.kind << ": " << error;
            planted.check(path, dir);
            EXPECT_EQ(Names(), before) << how << ", " << planted.kind << ": nothing left beside it";
            fs::remove_all(path);
            fs::remove(In("victim"));
        }
    }
    // Without a name nothing is tried.
    EXPECT_FALSE(ReplaceFile("", "x").Ok());
}

TEST_F(SafeFile, ReplacedFilesKeepTheirModeAndNewOnesGetTheirs) {
    const std::string path = In("site.toml");
    const mode_t umaskBefore = ::umask(022);
    struct Case {
        const char* what;
        int existing;  // the mode of the file there before, or -1 for none
        NewFileMode mode;
        mode_t expected;
    } cases[] = {
        {"a private file stays private", 0600, {}, 0600},
        {"a shared file stays shared", 0640, kPrivateFile, 0640},
        {"an odd mode is kept whole", 0751, {}, 0751},
        {"a new settings file is the owner's", -1, kPrivateFile, 0600},
        {"a new ordinary file follows the umask", -1, {}, 0644},
        {"an exact mode ignores the umask", -1, {0664, true}, 0664},
    };
    for (const Case& c : cases) {
        fs::remove(path);
        if (c.existing >= 0) {
            std::ofstream(path) << "old\n";
            ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.existing)), 0);
        }
        const FileWrite w = ReplaceFile(path, "new\n", c.mode);
        ASSERT_TRUE(w.Ok()) << c.what << ": " << w.error;
        EXPECT_EQ(ReadAll(path), "new\n") << c.what;
        EXPECT_EQ(ModeOf(path), c.expected) << c.what;
        EXPECT_EQ(Names(), std::vector<std::string>{"site.toml"}) << c.what;
        // The identity given back is that of the file now at the path.
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_TRUE(w.written.known);
        EXPECT_EQ(w.written.inode, st.st_ino) << c.what;
    }
    ::umask(umaskBefore);
}

TEST_F(SafeFile, PlantedTemporaryNamesAreNeverFollowed) {
    // An old writer's fixed temporary name, planted as a link to a file someone else owns.
    std::ofstream(In("victim")) << "victim";
    ASSERT_EQ(::symlink(In("victim").c_str(), In("site.toml.part").c_str()), 0);
    ASSERT_EQ(::symlink(In("victim").c_str(), In(".site.toml.tmp-").c_str()), 0);
    ASSERT_TRUE(ReplaceFile(In("site.toml"), "new\n").Ok());
    EXPECT_EQ(ReadAll(In("victim")), "victim");
    EXPECT_EQ(ReadAll(In("site.toml")), "new\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{".site.toml.tmp-", "site.toml", "site.toml.part", "victim"}));
}

TEST_F(SafeFile, FailuresNameTheFileAndTheReasonAndLeaveNothing) {
    // A folder that is not there.
    const FileWrite missing = ReplaceFile(In("missing/site.toml"), "x");
    EXPECT_EQ(missing.error, "cannot write " + In("missing/site.toml") + ": " + std::strerror(ENOENT));
    EXPECT_EQ(missing.reason, std::strerror(ENOENT));
    // A path ending in '/' names a folder, never a file.
    EXPECT_FALSE(ReplaceFile(In("nothing/"), "x").Ok());
    // A file where the folder should be.
    std::ofstream(In("plain")) << "plain";
    const FileWrite notFolder = AppendToFile(In("plain/log.txt"), "x");
    EXPECT_NE(notFolder.error.find(std::strerror(ENOTDIR)), std::string::npos) << notFolder.error;
    EXPECT_EQ(ReadAll(In("plain")), "plain");
    EXPECT_EQ(Names(), std::vector<std::string>{"plain"});
    // A name too long for the file system: the temporary name is kept short, so the error is
    // the target's own.
    const std::string longName = In(std::string(300, 'n'));
    const FileWrite tooLong = ReplaceFile(longName, "x");
    EXPECT_NE(tooLong.error.find(std::strerror(ENAMETOOLONG)), std::string::npos) << tooLong.error;
    EXPECT_EQ(Names(), std::vector<std::string>{"plain"});
}

TEST_F(SafeFile, AppendingKeepsWhatWasThereAndStartsWhatWasNot) {
    const std::string path = In("Horix_Log.txt");
    ASSERT_TRUE(AppendToFile(path, "one\r\n").Ok());
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    ASSERT_TRUE(AppendToFile(path, "two\r\n").Ok());
    EXPECT_EQ(ReadAll(path), "one\r\ntwo\r\n");
    EXPECT_EQ(ModeOf(path), 0604u);
    EXPECT_EQ(Names(), std::vector<std::string>{"Horix_Log.txt"});
}

TEST_F(SafeFile, AFileOfOursInAFolderNotOursIsAppendedToInPlace) {
    // The folder may not be written by the writer, the file may: as root the writer is another
    // user (root may write any folder), else the folder is made read-only.
    const std::string folder = In("logs"), path = folder + "/Horix_Log.txt", link = folder + "/link.txt";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    std::ofstream(path) << "one\r\n";
    std::ofstream(In("victim")) << "victim";
    ASSERT_EQ(::symlink(In("victim").c_str(), link.c_str()), 0);
    const bool root = ::geteuid() == 0;
    const uid_t nobody = 65534;
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
        ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    // 0: appended in place; 1: the link refused; anything else: a fault.
    const auto writeAsWriter = [&] {
        if (!AppendToFile(path, "two\r\n").Ok()) return 2;
        const FileWrite refused = AppendToFile(link, "x");
        return !refused.Ok() && refused.reason.find("symbolic link") != std::string::npos ? 0 : 3;
    };
    int result = -1;
    if (root) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(4);
            ::_exit(writeAsWriter());
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
        result = writeAsWriter();
    }
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadAll(path), "one\r\ntwo\r\n");
    EXPECT_EQ(ReadAll(In("victim")), "victim");
}

TEST_F(SafeFile, StreamingFilesAreNewOrWholeAndRemovedOnlyWhileOurs) {
    const std::string path = In("r.csv");
    std::string error;
    {
        StreamingFile f = StreamingFile::CreateNew(path, {}, error);
        ASSERT_TRUE(f.IsOpen()) << error;
        ASSERT_TRUE(f.Write("a\n", error)) << error;
        ASSERT_TRUE(f.Close(error)) << error;
    }
    // An existing file is never opened anew: its content stays.
    bool existed = false;
    EXPECT_FALSE(StreamingFile::CreateNew(path, {}, error, &existed).IsOpen());
    EXPECT_TRUE(existed);
    EXPECT_NE(error.find("exists"), std::string::npos) << error;
    EXPECT_EQ(ReadAll(path), "a\n");
    // Appending reads what is there and writes after it.
    std::string content;
    {
        StreamingFile f = StreamingFile::OpenToAppend(path, content, error);
        ASSERT_TRUE(f.IsOpen()) << error;
        EXPECT_EQ(content, "a\n");
        ASSERT_TRUE(f.Write("b\n", error));
        ASSERT_TRUE(f.Close(error));
    }
    EXPECT_EQ(ReadAll(path), "a\nb\n");

    // Discard removes the file it made, but not one put in its place since.
    {
        StreamingFile f = StreamingFile::CreateNew(In("gone.csv"), {}, error);
        ASSERT_TRUE(f.IsOpen());
        f.Discard();
        EXPECT_FALSE(fs::exists(In("gone.csv")));
    }
    {
        StreamingFile f = StreamingFile::CreateNew(In("kept.csv"), {}, error);
        ASSERT_TRUE(f.IsOpen());
        ASSERT_EQ(::rename(path.c_str(), In("kept.csv").c_str()), 0);
        f.Discard();
        EXPECT_EQ(ReadAll(In("kept.csv")), "a\nb\n");
    }
}

TEST_F(SafeFile, RemovesOnlyTheFileItWrote) {
    const std::string path = In("horix.prom");
    const FileWrite w = ReplaceFile(path, "horix_up 1\n", {0644, true});
    ASSERT_TRUE(w.Ok());
    // Replaced by someone else: left alone.
    std::ofstream(In("other")) << "other";
    ASSERT_EQ(::rename(In("other").c_str(), path.c_str()), 0);
    EXPECT_FALSE(RemoveIfStillOurs(path, w.written));
    EXPECT_EQ(ReadAll(path), "other");
    // A link to it: left alone, and so is the file.
    const FileWrite again = ReplaceFile(In("real.prom"), "x\n");
    ASSERT_TRUE(again.Ok());
    fs::remove(path);
    ASSERT_EQ(::symlink(In("real.prom").c_str(), path.c_str()), 0);
    EXPECT_FALSE(RemoveIfStillOurs(path, again.written));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path)));
    // Still ours: removed.
    EXPECT_TRUE(RemoveIfStillOurs(In("real.prom"), again.written));
    EXPECT_FALSE(fs::exists(In("real.prom")));
    EXPECT_FALSE(RemoveIfStillOurs(In("never"), FileIdentity{}));
}

TEST(StandardOutputName, OnlyADash) {
    EXPECT_TRUE(IsStandardOutputName("-"));
    EXPECT_FALSE(IsStandardOutputName("--"));
    EXPECT_FALSE(IsStandardOutputName("./-"));
    EXPECT_FALSE(IsStandardOutputName(""));
}

}  // namespace
}  // namespace lumetra
