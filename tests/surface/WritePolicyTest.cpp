// Every file the library writes, for every kind of target it may meet.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "common/TempDir.h"
#include "platform/ZipArchive.h"
#include "surface/SurfaceSupport.h"

namespace eolvestra::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
const std::string kOld = "old content";
const std::string kReceived = "received document";

struct Writer {
  const char* name;
  // Writes to the path; the call's result code.
  std::function<int32_t(const fs::path&)> write;
  // Whether the octets are what this writer writes.
  std::function<bool(const std::string&)> wrote;
};

bool IsPack(const std::string& octets) {
  try {
    zip::Archive archive{std::string_view(octets)};
    return archive.Read("envelope.xml").find("envelope") != std::string::npos;
  } catch (const std::exception&) {
    return false;
  }
}

struct Stat {
  struct stat info {};
  bool exists = false;
  explicit Stat(const fs::path& path, bool follow = false) {
    exists = (follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) == 0;
  }
};

struct Target {
  const char* kind;
  // Prepares the folder and gives the path the writer is given.
  std::function<fs::path(const TempDir&)> prepare;
  // Empty when the write succeeds, else the reason after the create message.
  std::string refusal;
  // Checks what is left; `content` reads back what the writer wrote.
  std::function<void(const TempDir&, const std::string& content, const Writer&)> check;
  bool needsRoot = false;
};

class WritePolicy : public ServiceStateTest {
 protected:
  void SetUp() override {
    ServiceStateTest::SetUp();
    WriteFile(inputs_ / "envelope.xml", "<envelope><header><id>P</id></header></envelope>");
    GetOlvestraPack(pack_.slot());
    ASSERT_EQ(
        eOlvestraPack_setEnvelopeFN(pack_.get(), (inputs_ / "envelope.xml").u16string().c_str()),
        0);
    ASSERT_EQ(eOlvestraPack_setHalcomEnvelopeFN(
                  pack_.get(), (inputs_ / "envelope.xml").u16string().c_str(), u"", u"", u""),
              0);
    PointAt(server_);
  }

  std::vector<Writer> Writers() {
    const auto packWriter = [this](int32_t (*get)(eOlvestraPack*, const char16_t*)) {
      return
          [this, get](const fs::path& path) { return get(pack_.get(), path.u16string().c_str()); };
    };
    return {
        {"receiveDocumentFN",
         [this](const fs::path& path) {
           return eOlvestraFunc_receiveDocumentFN(func_.get(), 1, path.u16string().c_str());
         },
         [](const std::string& octets) { return octets == kReceived; }},
        {"getPackFN", packWriter(eOlvestraPack_getPackFN), IsPack},
        {"getHalcomPackFN", packWriter(eOlvestraPack_getHalcomPackFN), IsPack},
        {"getHalcomIclPackFN", packWriter(eOlvestraPack_getHalcomIclPackFN), IsPack},
    };
  }

  TempDir inputs_;
  LoopbackServer server_{LoopbackServer::Always(ReceiveReply(kReceived))};
  Ref<eOlvestraFunc> func_ = NewFunc();
  Ref<eOlvestraPack> pack_;
};

// The file's octets; empty when there is none, so that a fault fails the row, not the test.
std::string Read(const fs::path& path) {
  std::error_code ignored;
  return fs::is_regular_file(path, ignored) ? ReadFile(path) : std::string();
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

void ExpectMode(const fs::path& path, mode_t mode) {
  EXPECT_EQ(Stat(path).info.st_mode & 07777, mode) << path;
}

std::vector<Target> Targets() {
  return {
      {"absent file", [](const TempDir& d) { return d / "t"; }, "",
       [](const TempDir& d, const std::string& content, const Writer& w) {
         EXPECT_TRUE(S_ISREG(Stat(d / "t").info.st_mode));
         EXPECT_TRUE(w.wrote(content));
       }},
      {"plain file keeps its mode",
       [](const TempDir& d) {
         WriteFile(d / "t", kOld);
         ::chmod((d / "t").c_str(), 0640);
         return d / "t";
       },
       "",
       [](const TempDir& d, const std::string& content, const Writer& w) {
         EXPECT_TRUE(w.wrote(content));
         ExpectMode(d / "t", 0640);
       }},
      {"symbolic link is written through",
       [](const TempDir& d) {
         WriteFile(d / "real", kOld);
         fs::create_symlink("real", d / "t");
         return d / "t";
       },
       "",
       [](const TempDir& d, const std::string& content, const Writer& w) {
         EXPECT_TRUE(fs::is_symlink(d / "t"));
         EXPECT_TRUE(w.wrote(Read(d / "real")));
         EXPECT_EQ(content, Read(d / "real"));
       }},
      {"dangling link creates its target",
       [](const TempDir& d) {
         fs::create_symlink("made", d / "t");
         return d / "t";
       },
       "",
       [](const TempDir& d, const std::string&, const Writer& w) {
         EXPECT_TRUE(fs::is_symlink(d / "t"));
         EXPECT_TRUE(w.wrote(Read(d / "made")));
       }},
      {"hard links keep sharing the content",
       [](const TempDir& d) {
         WriteFile(d / "t", kOld);
         fs::create_hard_link(d / "t", d / "other");
         return d / "t";
       },
       "",
       [](const TempDir& d, const std::string& content, const Writer& w) {
         EXPECT_TRUE(w.wrote(content));
         EXPECT_EQ(Read(d / "other"), content);
         EXPECT_EQ(Stat(d / "t").info.st_nlink, 2u);
       }},
      {"foreign owner stays the owner",
       [](const TempDir& d) {
         WriteFile(d / "t", kOld);
         EXPECT_EQ(::chown((d / "t").c_str(), kNobody, kNobody), 0);
         return d / "t";
       },
       "",
       [](const TempDir& d, const std::string& content, const Writer& w) {
         EXPECT_TRUE(w.wrote(content));
         EXPECT_EQ(Stat(d / "t").info.st_uid, kNobody);
         EXPECT_EQ(Stat(d / "t").info.st_gid, kNobody);
       },
       true},
      {"writable file in a read-only folder",
       [](const TempDir& d) {
         fs::create_directory(d / "ro");
         WriteFile(d / "ro" / "t", kOld);
         ::chmod((d / "ro").c_str(), 0555);
         return d / "ro" / "t";
       },
       "",
       [](const TempDir& d, const std::string&, const Writer& w) {
         EXPECT_TRUE(w.wrote(Read(d / "ro" / "t")));
         EXPECT_EQ(Names(d / "ro"), std::set<std::string>{"t"});
         ::chmod((d / "ro").c_str(), 0755);
       }},
      {"file without a write bit is refused",
       [](const TempDir& d) {
         WriteFile(d / "t", kOld);
         ::chmod((d / "t").c_str(), 0444);
         return d / "t";
       },
       "Permission denied",
       [](const TempDir& d, const std::string& content, const Writer&) {
         EXPECT_EQ(content, kOld);
         ExpectMode(d / "t", 0444);
       }},
      {"folder is refused",
       [](const TempDir& d) {
         fs::create_directory(d / "t");
         return d / "t";
       },
       "Is a directory",
       [](const TempDir& d, const std::string&, const Writer&) {
         EXPECT_TRUE(fs::is_directory(d / "t"));
       }},
  };
}

TEST_F(WritePolicy, EveryWriterTreatsEveryKindOfTargetAlike) {
  for (const Writer& writer : Writers()) {
    for (const Target& target : Targets()) {
      SCOPED_TRACE(std::string(writer.name) + " / " + target.kind);
      if (target.needsRoot && ::geteuid() != 0) continue;
      TempDir dir;
      const fs::path path = target.prepare(dir);
      const std::set<std::string> before = Names(dir.path());
      const int32_t result = writer.write(path);
      const std::string error = result == 0 ? std::string() : TakeError().description;
      if (target.refusal.empty()) {
        EXPECT_EQ(result, 0) << error;
      } else {
        EXPECT_EQ(error, "Cannot create file \"" + path.string() + "\". " + target.refusal);
      }
      const std::string content = Read(path);
      target.check(dir, content, writer);
      std::set<std::string> after = Names(dir.path());
      after.erase("made");
      EXPECT_EQ(after, before.empty() ? std::set<std::string>{"t"} : before)
          << "no temporary file is left";
    }
  }
}

// A pipe or a device is written as it is; renaming a plain file over it would replace it.
TEST_F(WritePolicy, PipesAndDevicesAreWrittenDirectly) {
  for (const Writer& writer : Writers()) {
    SCOPED_TRACE(writer.name);
    TempDir dir;
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opened for reading first, so that the writer's open does not wait; what is written is
    // small enough to fit the pipe's buffer.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(writer.write(fifo), 0) << TakeError().description;
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) got.append(buffer, n);
    ::close(reader);
    EXPECT_TRUE(writer.wrote(got)) << got.size();
    EXPECT_TRUE(S_ISFIFO(Stat(fifo).info.st_mode));

    // A device of its own, never the machine's: a fault here must not replace /dev/null.
    const fs::path device = dir / "null";
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
      ASSERT_EQ(writer.write(device), 0) << TakeError().description;
      EXPECT_TRUE(S_ISCHR(Stat(device).info.st_mode));
    }
  }
}

}  // namespace
}  // namespace eolvestra::test
