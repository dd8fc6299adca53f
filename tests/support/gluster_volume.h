// A GlusterFS volume of a test's own: a glusterd without systemd, listening
// on 127.0.0.1 only, with its working directory, run directory and logs in
// the test's temporary folder; a volume of one brick in that folder; and
// two mounts of it through the FUSE client, one per "machine" of a team.
//
// Contract:
//   - GlusterVolume(options) sets everything up; ready() tells whether it
//     worked, and why_not() says why not.  skipped() is true when the
//     machine cannot have it at all (not root, no glusterd, no FUSE, no
//     host name that resolves to a loopback address other than localhost,
//     which the volume refuses): the caller skips with why_not().  Any
//     other failure is a failure of the test.
//   - mount(0) and mount(1) are the two mount points; brick() the brick's
//     folder on the local disk, where the bytes really are.
//   - Both mounts are checked to be the volume (a failed mount would leave
//     an empty local folder that takes every write): each is a
//     fuse.glusterfs mount in /proc/self/mountinfo, and a file written
//     through one is read through the other and found in the brick.
//   - The destructor unmounts both, stops and deletes the volume, ends the
//     brick process and the glusterd it started (by their process numbers),
//     and removes the folder, also after a failed set-up.  A run killed
//     before its destructor leaves its folder behind: the next
//     GlusterVolume cleans every such folder up first, by the process
//     numbers and mounts recorded in it.
//   - Only loopback addresses are used: glusterd and the brick bind to
//     127.0.0.1, and the host name is one that resolves to 127.0.0.0/8 only.
//     glusterd takes its usual port 24007 (the brick asks for it there), so
//     one volume at a time: the tests that use it hold a CTest
//     RESOURCE_LOCK, runs from other checkouts wait for the lock file
//     /tmp/dic-gluster.lock (and skip after two and a half minutes), and a
//     machine whose own glusterd has the port skips.
//   - Options::kDefaults leaves the volume and the mounts as Gluster makes
//     them; Options::kNoQuickRead turns only quick-read off (what sharing
//     asks for on a volume of Gluster's defaults); Options::kSafe turns the
//     client's performance translators off (kSafeVolumeOptions) and mounts
//     with kSafeMountOptions.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class GlusterVolume {
 public:
  enum class Options { kDefaults, kNoQuickRead, kSafe };

  // The translators of the client that cache what another client changes.
  static constexpr const char* kSafeVolumeOptions[] = {
      "performance.quick-read",   "performance.io-cache",      "performance.read-ahead",
      "performance.write-behind", "performance.stat-prefetch", "performance.open-behind",
      "performance.readdir-ahead", "performance.nl-cache"};
  static constexpr const char* kSafeMountOptions = "direct-io-mode=enable,attribute-timeout=0,entry-timeout=0";

  // The folders of these volumes start with this, in the temporary folder.
  static constexpr const char* kPrefix = "dic-gluster-";

  explicit GlusterVolume(Options options) : options_(options) {
    if (!take_machine_lock()) {
      skip("another run holds this machine's test volume (" + std::string(kLockFile) + ")");
      return;
    }
    sweep_leftovers();
    set_up();
  }

  ~GlusterVolume() {
    tear_down(dir_, volume_);
    if (lock_fd_ >= 0) ::close(lock_fd_);  // lets the next run in
  }

  GlusterVolume(const GlusterVolume&) = delete;
  GlusterVolume& operator=(const GlusterVolume&) = delete;

  bool ready() const { return ready_; }
  bool skipped() const { return skipped_; }
  const std::string& why_not() const { return why_; }
  std::string mount(int m) const { return (dir_ / ("m" + std::to_string(m))).string(); }
  std::string brick() const { return (dir_ / "brick").string(); }
  const std::string& volume() const { return volume_; }
  const std::string& host() const { return host_; }

  // Runs the gluster command line on this volume's glusterd; output() has
  // what it printed.  Result: its exit status.
  int cli(const std::string& args) {
    const std::string command = "timeout 60 gluster --mode=script --glusterd-sock=" + socket_path() +
                                " --log-file=" + (dir_ / "log/cli.log").string() + " " + args + " 2>&1";
    output_.clear();
    std::FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return -1;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) output_.append(buf, n);
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& output() const { return output_; }

  // True when the folder is a GlusterFS mount in this process's mount table.
  static bool is_gluster_mount(const std::string& point) {
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      std::string id, parent, devices, root, where, word;
      fields >> id >> parent >> devices >> root >> where;
      while (fields >> word && word != "-") {}
      std::string type;
      fields >> type;
      if (where == point && type == "fuse.glusterfs") return true;
    }
    return false;
  }

 private:
  // One volume at a time on the machine, across test runs of every checkout
  // (port 24007): a lock file, waited for a while.
  static constexpr const char* kLockFile = "/tmp/dic-gluster.lock";
  bool take_machine_lock() {
    lock_fd_ = ::open(kLockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock_fd_ < 0) return true;  // nothing to coordinate with
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(150);
    while (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
      if (std::chrono::steady_clock::now() > until) {
        ::close(lock_fd_);
        lock_fd_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
  }

  void set_up() {
    namespace fs = std::filesystem;
    if (::geteuid() != 0) return skip("the GlusterFS test needs root (glusterd and mount)");
    if (std::system("command -v glusterd >/dev/null 2>&1 && command -v gluster >/dev/null 2>&1") != 0)
      return skip("glusterd is not installed (Debian glusterfs-server, glusterfs-client)");
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return skip("no /dev/fuse: FUSE cannot start here");
    host_ = loopback_host_name();
    if (host_.empty())
      return skip("no host name but localhost resolves to 127.0.0.0/8 only, and a volume refuses localhost");
    std::random_device random;
    dir_ = fs::temp_directory_path() / (std::string(kPrefix) + std::to_string(::getpid()) + "-" +
                                        std::to_string(random() % 100000));
    volume_ = "dic" + std::to_string(::getpid()) + "x" + std::to_string(random() % 10000);
    for (const char* sub : {"work", "run", "log", "brick", "m0", "m1"}) fs::create_directories(dir_ / sub);
    // The brick asks glusterd on its usual port, 24007: one glusterd of the
    // machine's own there means no volume of the test's.
    if (!port_free(kPort)) return skip("port 24007 of 127.0.0.1 is taken (a glusterd of the machine?)");
    const int base = 49152 + static_cast<int>(random() % 150) * 20;
    {
      std::ofstream vol(dir_ / "glusterd.vol");
      vol << "volume management\n"
             "    type mgmt/glusterd\n"
             "    option working-directory " << (dir_ / "work").string() << "\n"
             "    option run-directory " << (dir_ / "run").string() << "\n"
             "    option glusterd-sockfile " << socket_path() << "\n"
             "    option transport-type socket\n"
             "    option transport.socket.bind-address 127.0.0.1\n"
             "    option transport.socket.listen-port " << kPort << "\n"
             "    option ping-timeout 0\n"
             "    option event-threads 1\n"
             "    option base-port " << base << "\n"
             "    option max-port " << base + 19 << "\n"
             "end-volume\n";
    }
    std::ofstream(dir_ / "volume") << volume_ << "\n";
    if (run("glusterd -f " + q(dir_ / "glusterd.vol") + " -p " + q(dir_ / "run/glusterd.pid") + " -l " +
            q(dir_ / "log/glusterd.log")) != 0)
      return skip("glusterd cannot start here: " + tail(dir_ / "log/glusterd.log"));
    if (!wait_until([&] { return cli("volume list") == 0; }, 20))
      return skip("glusterd does not answer: " + tail(dir_ / "log/glusterd.log"));
    if (cli("volume create " + volume_ + " " + host_ + ":" + (dir_ / "brick").string() + " force") != 0)
      return fail("volume create " + volume_ + " failed: " + output_);
    if (options_ == Options::kNoQuickRead && cli("volume set " + volume_ + " performance.quick-read off") != 0)
      return fail("volume set performance.quick-read off failed: " + output_);
    if (options_ == Options::kSafe)
      for (const char* option : kSafeVolumeOptions)
        if (cli("volume set " + volume_ + " " + option + " off") != 0)
          return fail("volume set " + std::string(option) + " off failed: " + output_);
    if (cli("volume start " + volume_) != 0) return fail("volume start failed: " + output_);
    for (int m = 0; m < 2; ++m) {
      std::string options = "log-file=" + (dir_ / "log").string() + "/mount" + std::to_string(m) + ".log";
      if (options_ == Options::kSafe) options += std::string(",") + kSafeMountOptions;
      const std::string point = mount(m);
      if (run("mount -t glusterfs -o " + options + " " + host_ + ":/" + volume_ + " " + q(point)) != 0 ||
          !is_gluster_mount(point)) {
        const std::string log = tail(dir_ / "log" / ("mount" + std::to_string(m) + ".log"));
        if (m == 0 && !is_gluster_mount(point)) return skip("FUSE cannot mount the volume here: " + log);
        return fail("mounting " + point + " failed: " + log);
      }
    }
    // Written through one mount: seen through the other and in the brick.
    std::ofstream(fs::path(mount(0)) / ".probe") << volume_;
    std::string through_other, in_brick;
    if (!wait_until([&] {
          through_other = text_of(fs::path(mount(1)) / ".probe");
          in_brick = text_of(dir_ / "brick" / ".probe");
          return through_other == volume_ && in_brick == volume_;
        }, 10))
      return fail("a file written through " + mount(0) + " is not the same through " + mount(1) +
                  " and in the brick");
    fs::remove(fs::path(mount(0)) / ".probe");
    ready_ = true;
  }
  std::string socket_path() const { return (dir_ / "run/glusterd.socket").string(); }

  void skip(const std::string& why) {
    skipped_ = true;
    why_ = why;
  }
  void fail(const std::string& why) { why_ = why; }

  static std::string q(const std::filesystem::path& p) { return q(p.string()); }
  static std::string q(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  }

  static int run(const std::string& command) {
    const int status = std::system(("timeout 60 " + command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  template <typename Check>
  static bool wait_until(Check check, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      if (check()) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  static std::string text_of(const std::filesystem::path& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The last line of a log that says something, for a message.
  static std::string tail(const std::filesystem::path& log) {
    std::ifstream in(log);
    std::string last, line;
    while (std::getline(in, line))
      if (line.find(" E ") != std::string::npos || line.find(" C ") != std::string::npos) last = line;
    return last.empty() ? "(see " + log.string() + ")" : last;
  }

  static constexpr int kPort = 24007;

  static bool port_free(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    const int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return free;
  }

  static bool only_loopback(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
    bool loopback = true;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
      if (a->ai_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        loopback = loopback && (ntohl(in->sin_addr.s_addr) >> 24) == 127;
      } else {
        loopback = false;  // glusterd listens on 127.0.0.1 only
      }
    }
    freeaddrinfo(found);
    return loopback;
  }

  // A name other than localhost that resolves to loopback addresses only:
  // the machine's own name, or another name /etc/hosts gives 127.x.
  static std::string loopback_host_name() {
    std::vector<std::string> candidates;
    char own[256] = {};
    if (gethostname(own, sizeof own - 1) == 0 && own[0] != 0) candidates.push_back(own);
    std::ifstream hosts("/etc/hosts");
    for (std::string line; std::getline(hosts, line);) {
      std::istringstream words(line.substr(0, line.find('#')));
      std::string address, name;
      if (!(words >> address) || address.rfind("127.", 0) != 0) continue;
      while (words >> name) candidates.push_back(name);
    }
    for (const std::string& name : candidates)
      if (name.rfind("localhost", 0) != 0 && name.find("localhost") == std::string::npos && only_loopback(name))
        return name;
    return "";
  }

  static pid_t pid_in(const std::filesystem::path& file) {
    std::ifstream in(file);
    long pid = 0;
    return (in >> pid) && pid > 1 ? static_cast<pid_t>(pid) : 0;
  }

  // Ends a process this harness started (its number from its pid file):
  // TERM, then KILL after a few seconds.
  static void end_process(pid_t pid) {
    if (pid <= 1 || ::kill(pid, 0) != 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 50 && ::kill(pid, 0) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ::waitpid(pid, nullptr, WNOHANG);
    }
    if (::kill(pid, 0) == 0) ::kill(pid, SIGKILL);
  }

  // Mount points inside dir, from the mount table.
  static std::vector<std::string> mounts_under(const std::string& dir) {
    std::vector<std::string> points;
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      std::string id, parent, devices, root, where;
      fields >> id >> parent >> devices >> root >> where;
      if (where.rfind(dir + "/", 0) == 0) points.push_back(where);
    }
    return points;
  }

  // Undoes what a set-up in dir did, as far as it got.
  void tear_down(const std::filesystem::path& dir, const std::string& volume) {
    namespace fs = std::filesystem;
    if (dir.empty()) return;
    for (const std::string& point : mounts_under(dir.string())) {
      if (::umount(point.c_str()) != 0) ::umount2(point.c_str(), MNT_DETACH);
    }
    const pid_t glusterd = pid_in(dir / "run/glusterd.pid");
    if (glusterd > 0 && ::kill(glusterd, 0) == 0 && !volume.empty()) {
      cli("volume stop " + volume + " force");
      cli("volume delete " + volume);
    }
    // The brick process, if the stop did not end it, then glusterd.
    std::error_code ignored;
    for (const auto& f : fs::recursive_directory_iterator(dir / "run", ignored)) {
      if (f.path().extension() == ".pid" && f.path().filename() != "glusterd.pid") end_process(pid_in(f.path()));
    }
    end_process(glusterd);
    if (!mounts_under(dir.string()).empty()) return;  // never delete through a mount
    fs::remove_all(dir, ignored);
    // The brick's log glusterd put in the system's log folder.
    const std::string brick = (dir / "brick").string();
    std::string log_name = brick.substr(1);
    for (char& c : log_name)
      if (c == '/') c = '-';
    fs::remove(fs::path("/var/log/glusterfs/bricks") / (log_name + ".log"), ignored);
  }

  // Folders of earlier runs that were killed before their clean-up: their
  // mounts, brick processes and glusterds (by the numbers recorded there).
  void sweep_leftovers() {
    namespace fs = std::filesystem;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ignored)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(kPrefix, 0) != 0) continue;
      const long owner = std::atol(name.c_str() + std::string(kPrefix).size());
      if (owner > 0 && ::kill(static_cast<pid_t>(owner), 0) == 0) continue;  // a run still going
      const std::string volume = text_of(entry.path() / "volume");
      dir_ = entry.path();  // cli() talks to that folder's glusterd
      tear_down(entry.path(), volume.substr(0, volume.find('\n')));
      dir_.clear();
    }
  }

  Options options_;
  std::filesystem::path dir_;
  std::string volume_, host_, why_, output_;
  bool ready_ = false, skipped_ = false;
  int lock_fd_ = -1;
};
