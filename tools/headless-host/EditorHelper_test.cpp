// The helper as its own program, seen from the host: it shows our page and nothing else, leaves no
// folder of a dead helper behind, and never shows white while the page loads. The real helper of
// the test bundle under Xvfb, through the headless host (EditorFixture.h).

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/testing/TempDir.h"
#include "tools/headless-host/EditorFixture.h"

namespace zavro::host {
namespace {

namespace fs = std::filesystem;

// A web server that never answers: it only counts who connected.
class Listener {
 public:
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 16) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      port_ = ntohs(a.sin_port);
    }
  }
  ~Listener() {
    if (fd_ >= 0) close(fd_);
  }
  int Port() const { return port_; }
  // Connections accepted so far.
  int Connections() {
    for (int c; (c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
      close(c);
      ++connections_;
    }
    return connections_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  int connections_ = 0;
};

// The private folder of helper `pid`: where the lock it holds open is.
std::string FolderOf(pid_t pid) {
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const fs::path target = fs::read_symlink(fd.path(), ec);
    if (!ec && target.filename() == "lock" && target.parent_path().filename().string().rfind("zavro-editor-", 0) == 0) {
      return target.parent_path().string();
    }
  }
  return {};
}

std::string MakeFolder() {
  char name[] = "/tmp/zavro-editor-XXXXXX";
  return mkdtemp(name) ? name : "";
}

class EditorHelperTest : public EditorFixture {};

TEST_F(EditorHelperTest, ThePageCannotBeLedAwayNorLoadAnythingNorShowABrowserMenu) {
  OpenPage();
  Listener web;
  ASSERT_GT(web.Port(), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(web.Port());
  testing::TempDir dir;
  // A local page of someone else's that would set the song saved in the project.
  const std::string foreign = dir.Path() + "/foreign.html";
  std::ofstream(foreign) << "<script>IPlugSendMsg({msg:'SAMFUI',msgTag:1,ctrlTag:0,data:btoa(JSON.stringify("
                            "{cmd:'song.set',trackId:'x',trackTitle:'Song nobody picked'}))});</script>";
  const std::string page = editor_.Eval("location.href");
  ASSERT_EQ(page.rfind("file://", 0), 0u) << page;
  struct Case {
    const char* name;
    std::string script;
  };
  const Case cases[] = {
      {"a navigation", "location.href='" + url + "/navigation'"},
      {"a local page of someone else's", "location.href='file://" + foreign + "'"},
      {"a new window", "window.open('" + url + "/window')"},
      {"a form", "(function(){const f=document.createElement('form');f.method='post';f.action='" + url +
                     "/form';document.body.append(f);f.submit();})()"},
      {"a frame", "document.body.insertAdjacentHTML('beforeend','<iframe src=\"" + url + "/frame\"></iframe>')"},
      {"an image", "new Image().src='" + url + "/image'"},
      {"a fetch", "fetch('" + url + "/fetch').catch(function(){})"},
      {"a script", "(function(){const s=document.createElement('script');s.src='" + url +
                       "/script';document.head.append(s);})()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    editor_.Eval(c.script + "; 0");
    // Whatever was refused is refused at once; a load that went through would connect well within this.
    editor_.RunUntil(0.5, [&] { return web.Connections() > 0; });
    EXPECT_EQ(web.Connections(), 0) << "the page reached a server";
    EXPECT_EQ(editor_.Eval("location.href"), page);
    EXPECT_EQ(editor_.Eval("typeof ZAVRO.receive"), "function");
  }
  EXPECT_EQ(Text("songTitle"), "No song chosen");
  std::vector<uint8_t> state;
  ASSERT_TRUE(instance_->SaveState(state));
  EXPECT_EQ(std::string(state.begin(), state.end()).find("nobody"), std::string::npos) << "a foreign page set the song";
  // The listener works: a connection of ours counts.
  const int self = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(web.Port()));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(self, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_TRUE(editor_.RunUntil(5, [&] { return web.Connections() == 1; }));
  close(self);

  // No browser menu on a right click.
  const int before = editor_.Window().ShownTopLevels();
  ASSERT_TRUE(editor_.Click("#songPanel", 0.5, 0.1, 3));
  editor_.RunUntil(0.5, [&] { return editor_.Window().ShownTopLevels() > before; });
  EXPECT_EQ(editor_.Window().ShownTopLevels(), before) << "a menu opened";
}

TEST_F(EditorHelperTest, AStartingHelperRemovesTheFoldersOfHelpersThatNoLongerRun) {
  OpenPage();
  const pid_t killed = editor_.HelperPid();
  const std::string killedFolder = FolderOf(killed);
  ASSERT_FALSE(killedFolder.empty());
  ASSERT_TRUE(fs::is_directory(killedFolder));
  ASSERT_EQ(kill(killed, SIGKILL), 0);
  ASSERT_TRUE(editor_.RunUntil(10, [&] { return kill(killed, 0) != 0; })) << "the killed helper was not reaped";
  editor_.Close();

  // Left by a helper of an older version (no lock) an hour ago: stale. The same, fresh: not yet.
  const std::string old = MakeFolder(), fresh = MakeFolder();
  std::ofstream(old + "/cache-file") << "x";
  const timeval twoHoursAgo[2] = {{time(nullptr) - 7200, 0}, {time(nullptr) - 7200, 0}};
  ASSERT_EQ(utimes(old.c_str(), twoHoursAgo), 0);
  // A living helper's: its lock is held (here by this test).
  const std::string held = MakeFolder();
  const int heldLock = open((held + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(flock(heldLock, LOCK_EX), 0);
  // A link named like a folder, to a folder whose files must stay; and a folder whose lock is a link.
  testing::TempDir target;
  std::ofstream(target.Path() + "/keep") << "x";
  const std::string link = "/tmp/zavro-editor-link-" + std::to_string(getpid());
  fs::remove(link);
  fs::create_directory_symlink(target.Path(), link);
  const std::string linkedLock = MakeFolder();
  fs::create_symlink(target.Path() + "/keep", linkedLock + "/lock");
  // Another user's (when this test may give a folder away).
  const std::string others = getuid() == 0 ? MakeFolder() : "";
  if (!others.empty()) {
    ASSERT_EQ(chown(others.c_str(), 65534, 65534), 0);
  }

  OpenPage();  // a new helper starts
  EXPECT_FALSE(fs::exists(killedFolder)) << "the killed helper's folder";
  EXPECT_FALSE(fs::exists(old)) << "an old folder without a lock";
  EXPECT_TRUE(fs::is_directory(fresh)) << "a fresh folder without a lock";
  EXPECT_TRUE(fs::is_directory(held)) << "a living helper's folder";
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(target.Path() + "/keep")) << "a link was followed";
  EXPECT_TRUE(fs::is_directory(linkedLock)) << "a folder whose lock is a link";
  if (!others.empty()) {
    EXPECT_TRUE(fs::is_directory(others)) << "another user's folder";
  }
  EXPECT_TRUE(fs::is_directory(FolderOf(editor_.HelperPid()))) << "the new helper's own";

  close(heldLock);
  for (const std::string& f : {fresh, held, linkedLock, others, link}) {
    if (!f.empty()) fs::remove_all(f);
  }
}

TEST_F(EditorHelperTest, FromTheFirstFrameTheEditorShowsThePagesBackgroundAndNeverWhite) {
  // A cold start, the slowest: no helper waits pre-started.
  setenv("ZAVRO_EDITOR_PRESTART", "0", 1);
  std::string error;
  ASSERT_TRUE(editor_.Open(instance_->Controller(), error)) << error;
  const int area = editor_.Window().Width() * editor_.Window().Height();
  int frames = 0, whitest = 0;
  bool loadingShown = false;
  editor_.RunUntil(30, [&] {
    if (editor_.PagePainted()) return true;
    ++frames;
    whitest = std::max(whitest, editor_.Window().CountWhite());
    // The quiet "Loading…": the editor's own text, or the helper's.
    loadingShown = loadingShown || editor_.Window().CountColour(0xc8c9ce) > 20 || editor_.Window().CountColour(0x8d909b) > 20;
    editor_.Run(0.016);
    return false;
  });
  unsetenv("ZAVRO_EDITOR_PRESTART");
  ASSERT_TRUE(editor_.PagePainted()) << "the page never painted";
  EXPECT_GE(frames, 5);
  EXPECT_LT(whitest, area / 100) << "a frame was white in " << whitest << " of " << area << " pixels";
  EXPECT_TRUE(loadingShown) << "no frame said it was loading";
}

}  // namespace
}  // namespace zavro::host
