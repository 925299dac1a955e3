// Every file the library writes, for every kind of target it may meet on the platform.
#if defined(_WIN32)
#include <windows.h>

#include <thread>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "common/SystemTexts.h"
#include "common/TempDir.h"
#include "platform/zip/ZipArchive.h"
#include "surface/SurfaceSupport.h"

namespace eolvestra::test {
namespace {

namespace fs = std::filesystem;

// The two contents differ, and neither is a ZIP archive, so a row can tell an untouched target
// from a written one.
const std::string kOld = "old content";
const std::string kReceived = "received document";

// One axis of the test table: a library function that writes a file, with the test for its own
// output. Every writer is run against every Target that is available.
struct Writer {
  const char* name;
  // Writes to the path; the call's result code.
  std::function<int32_t(const fs::path&)> write;
  // Whether the octets are what this writer writes.
  std::function<bool(const std::string&)> wrote;
};

// Octets that cannot be opened as an archive, such as kOld or an empty string, make the reader
// throw, which counts as "not a pack". An archive passes only if its envelope.xml mentions
// "envelope".
bool IsPack(const std::string& octets) {
  try {
    zip::Archive archive{std::string_view(octets)};
    return archive.Read("envelope.xml").find("envelope") != std::string::npos;
  } catch (const std::exception&) {
    return false;
  }
}

// The other axis: what is found at the path before the write, and what must be true afterwards.
struct Target {
  const char* kind;
  // Prepares the folder and gives the path the writer is given.
  std::function<fs::path(const TempDir&)> prepare;
  // Empty when the write succeeds, else the reason after the create message.
  std::string refusal;
  // Checks what is left; `content` reads back what the writer wrote.
  std::function<void(const TempDir&, const std::string& content, const Writer&)> check;
  // Why the row cannot run here, or empty.
  std::function<std::string()> unavailable = [] { return std::string(); };
};

class WritePolicy : public ServiceStateTest {
 protected:
  void SetUp() override {
    ServiceStateTest::SetUp();
    // Both envelope variants are loaded from the same small file, so that each of the three pack
    // functions has something to write.
    WriteFile(inputs_ / "envelope.xml", "<envelope><header><id>P</id></header></envelope>");
    ASSERT_EQ(
        eOlvestraPack_setEnvelopeFN(pack_.get(), (inputs_ / "envelope.xml").u16string().c_str()),
        0);
    ASSERT_EQ(eOlvestraPack_setHalcomEnvelopeFN(
                  pack_.get(), (inputs_ / "envelope.xml").u16string().c_str(), u"", u"", u""),
              0);
    PointAt(server_);
  }

  std::vector<Writer> Writers() {
    const auto packWriter = [this](int32_t(EOLV_CALL * get)(eOlvestraPack*, const char16_t*)) {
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

  // Members are destroyed in reverse order: the library objects are released before the server
  // stops and the input folder goes.
  TempDir inputs_;
  // Gives the same answer to every request, so receiveDocumentFN can be repeated for each target.
  LoopbackServer server_{LoopbackServer::Always(ReceiveReply(kReceived))};
  Ref<eOlvestraFunc> func_ = NewFunc();
  Ref<eOlvestraPack> pack_ = NewPack();
};

// The file's octets; empty when there is none, so that a fault fails the row, not the test.
std::string Read(const fs::path& path) {
  std::error_code ignored;
  return fs::is_regular_file(path, ignored) ? ReadFile(path) : std::string();
}

#if defined(_WIN32)
bool IsSymlink(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Wine answers success from CreateSymbolicLinkW without making a link: only a link that is
// there counts.
std::string SymlinksUnavailable() {
  TempDir d;
  WriteFile(d / "real", kOld);
  // Lets an account without the link privilege create links where the system permits it.
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  ::CreateSymbolicLinkW((d / "t").c_str(), L"real", kUnprivileged);
  return IsSymlink(d / "t") ? "" : "the system makes no symbolic links here (Wine)";
}

void MakeSymlink(const fs::path& to, const fs::path& link) {
  ::CreateSymbolicLinkW(link.c_str(), to.c_str(), 0x2);
}

DWORD Attributes(const fs::path& path) {
  // Masked to the two attributes under test, so that others the system sets, such as archive, do
  // not upset the comparisons.
  return ::GetFileAttributesW(path.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
}

// Wine keeps the hidden attribute only where the file system takes extended attributes.
std::string HiddenUnavailable() {
  TempDir d;
  WriteFile(d / "t", kOld);
  ::SetFileAttributesW((d / "t").c_str(), FILE_ATTRIBUTE_HIDDEN);
  return Attributes(d / "t") == FILE_ATTRIBUTE_HIDDEN
             ? ""
             : "the file system keeps no hidden attribute here";
}
#else
// Serves as user and group id alike; it differs from root's 0, so a file that fell back to root
// would show.
constexpr uid_t kNobody = 65534;

struct Stat {
  struct stat info {};
  bool exists = false;
  // Uses lstat unless told otherwise, so links, pipes and devices are described themselves. When
  // the call fails, `info` stays zeroed and `exists` is false.
  explicit Stat(const fs::path& path, bool follow = false) {
    exists = (follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) == 0;
  }
};

void ExpectMode(const fs::path& path, mode_t mode) {
  // Keeps the permission, set-id and sticky bits and drops the file type, so 0100640 compares as
  // 0640.
  EXPECT_EQ(Stat(path).info.st_mode & 07777, mode) << path;
}

bool IsSymlink(const fs::path& path) {
  return fs::is_symlink(path);
}

std::string SymlinksUnavailable() {
  return "";
}

void MakeSymlink(const fs::path& to, const fs::path& link) {
  fs::create_symlink(to, link);
}

std::string NeedsRoot() {
  return ::geteuid() == 0 ? "" : "needs root to give a file away";
}
#endif

std::vector<Target> Targets() {
  return {
    {"absent file", [](const TempDir& d) { return d / "t"; }, "",
     [](const TempDir& d, const std::string& content, const Writer& w) {
       EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(d / "t")));
       EXPECT_TRUE(w.wrote(content));
     }},
#if defined(_WIN32)
        {"hidden file stays hidden",
         [](const TempDir& d) {
           WriteFile(d / "t", kOld);
           ::SetFileAttributesW((d / "t").c_str(), FILE_ATTRIBUTE_HIDDEN);
           return d / "t";
         },
         "",
         [](const TempDir& d, const std::string& content, const Writer& w) {
           EXPECT_TRUE(w.wrote(content));
           EXPECT_EQ(Attributes(d / "t"), DWORD{FILE_ATTRIBUTE_HIDDEN});
         },
         HiddenUnavailable},
#else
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
#endif
        {"symbolic link is written through",
         [](const TempDir& d) {
           WriteFile(d / "real", kOld);
           MakeSymlink("real", d / "t");
           return d / "t";
         },
         "",
         [](const TempDir& d, const std::string& content, const Writer& w) {
           EXPECT_TRUE(IsSymlink(d / "t"));
           EXPECT_TRUE(w.wrote(Read(d / "real")));
           EXPECT_EQ(content, Read(d / "real"));
         },
         SymlinksUnavailable},
        {"dangling link creates its target",
         [](const TempDir& d) {
           MakeSymlink("made", d / "t");
           return d / "t";
         },
         "",
         [](const TempDir& d, const std::string&, const Writer& w) {
           EXPECT_TRUE(IsSymlink(d / "t"));
           EXPECT_TRUE(w.wrote(Read(d / "made")));
         },
         SymlinksUnavailable},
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
           EXPECT_EQ(LinkCount(d / "t"), 2u);
         }},
        {"hard-linked file longer than the new content ends with it",
         [](const TempDir& d) {
           WriteFile(d / "t", std::string(200000, 'o'));
           fs::create_hard_link(d / "t", d / "other");
           return d / "t";
         },
         "",
         [](const TempDir& d, const std::string& content, const Writer& w) {
           EXPECT_TRUE(w.wrote(content)) << content.size();
           EXPECT_EQ(Read(d / "other"), content);
         }},
#if !defined(_WIN32)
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
         NeedsRoot},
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
           EXPECT_EQ(NamesIn(d / "ro"), std::set<std::string>{"t"});
           ::chmod((d / "ro").c_str(), 0755);
         }},
#endif
        // No write permission bit on POSIX systems, the read-only attribute on Windows.
        {"read-only file is refused",
         [](const TempDir& d) {
           WriteFile(d / "t", kOld);
           SetReadOnly(d / "t", true);
           return d / "t";
         },
         AccessDeniedText(),
         [](const TempDir& d, const std::string& content, const Writer&) {
           EXPECT_EQ(content, kOld);
#if defined(_WIN32)
           EXPECT_EQ(Attributes(d / "t"), DWORD{FILE_ATTRIBUTE_READONLY});
#else
           ExpectMode(d / "t", 0444);
#endif
           SetReadOnly(d / "t", false);  // so that the folder can go
         }},
        {"folder is refused",
         [](const TempDir& d) {
           fs::create_directory(d / "t");
           return d / "t";
         },
         IsAFolderText(),
         [](const TempDir& d, const std::string&, const Writer&) {
           EXPECT_TRUE(fs::is_directory(d / "t"));
         }},
  };
}

TEST_F(WritePolicy, EveryWriterTreatsEveryKindOfTargetAlike) {
  const std::vector<Target> targets = Targets();
  std::vector<std::string> unavailable;
  for (const Target& target : targets) {
    unavailable.push_back(target.unavailable());
    if (!unavailable.back().empty()) {
      std::cout << "[ SKIPPED  ] " << target.kind << ": " << unavailable.back() << "\n";
    }
  }
  for (const Writer& writer : Writers()) {
    for (std::size_t row = 0; row < targets.size(); ++row) {
      const Target& target = targets[row];
      SCOPED_TRACE(std::string(writer.name) + " / " + target.kind);
      if (!unavailable[row].empty()) continue;
      TempDir dir;
      const fs::path path = target.prepare(dir);
      const std::set<std::string> before = NamesIn(dir.path());
      const int32_t result = writer.write(path);
      const std::string error = result == 0 ? std::string() : TakeError().description;
      if (target.refusal.empty()) {
        EXPECT_EQ(result, 0) << error;
      } else {
        EXPECT_EQ(error, "Cannot create file \"" + path.string() + "\". " + target.refusal);
      }
      const std::string content = Read(path);
      target.check(dir, content, writer);
      std::set<std::string> after = NamesIn(dir.path());
      after.erase("made");
      EXPECT_EQ(after, before.empty() ? std::set<std::string>{"t"} : before)
          << "no temporary file is left";
    }
  }
}

#if defined(_WIN32)
// A pipe or a device is written as it is; a move over it would fail or replace it.
TEST_F(WritePolicy, PipesAndDevicesAreWrittenDirectly) {
  int serial = 0;
  for (const Writer& writer : Writers()) {
    SCOPED_TRACE(writer.name);
    const std::wstring name = L"\\\\.\\pipe\\eolv-write-policy-" +
                              std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++serial);
    const HANDLE pipe = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND,
                                           PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 1 << 20, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    std::string got;
    std::thread reader([&] {
      char buffer[4096];
      DWORD n = 0;
      // A writer that came first is connected already, or even gone with its octets queued.
      if (!::ConnectNamedPipe(pipe, nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED &&
          ::GetLastError() != ERROR_NO_DATA) {
        return;
      }
      while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) got.append(buffer, n);
    });
    const int32_t result = writer.write(fs::path(name));
    const std::string error = result == 0 ? std::string() : TakeError().description;
    if (result != 0)
      ::CloseHandle(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                  nullptr));  // frees the reader
    reader.join();
    ::CloseHandle(pipe);
    ASSERT_EQ(result, 0) << error;
    EXPECT_TRUE(writer.wrote(got)) << got.size();

    // The null device, by its name in a folder: written, and nothing is left beside it.
    TempDir dir;
    for (const fs::path& device : {dir / "NUL", dir / "nul.txt"}) {
      SCOPED_TRACE(device.string());
      EXPECT_EQ(writer.write(device), 0) << TakeError().description;
    }
    EXPECT_EQ(NamesIn(dir.path()), std::set<std::string>());
  }
}
#else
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
#endif

}  // namespace
}  // namespace eolvestra::test
