// A file system of folders only that folds the case of ASCII letters, as a
// case-insensitive data folder does: a name finds the folder made under any
// spelling of it, and a listing shows each folder under the spelling it was
// made with. Served by a thread of the calling process (a test's child,
// which it puts in a mount namespace of its own) through the kernel's FUSE
// device; for a test that needs a data folder of that kind where the
// kernel folds case nowhere itself.
#pragma once

#include <linux/fuse.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

class FoldingFileSystem {
 public:
  // Mounts it at place (an empty folder); false, with the reason in *why,
  // where the system allows no such mount to this process.
  bool Mount(const std::string& place, std::string* why) {
    fd_ = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
      *why = "the FUSE device cannot be opened: " + std::string(std::strerror(errno));
      return false;
    }
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      *why = "no mount namespace of its own: " + std::string(std::strerror(errno));
      return false;
    }
    const std::string options = "fd=" + std::to_string(fd_) + ",rootmode=40000,user_id=" + std::to_string(getuid()) +
                                ",group_id=" + std::to_string(getgid()) + ",default_permissions";
    if (mount("ggfold", place.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      *why = "no FUSE mount: " + std::string(std::strerror(errno));
      return false;
    }
    folders_.push_back(std::make_unique<Folder>());
    ids_[FUSE_ROOT_ID] = 0;
    std::thread([this] { Serve(); }).detach();
    return true;
  }

 private:
  struct Folder {
    std::vector<std::pair<std::string, size_t>> names;  // as made, and the folder
  };
  static std::string Folded(std::string name) {
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return name;
  }
  // The folder of that name in the folder, whatever its spelling; -1 for none.
  long Find(size_t in, const std::string& name) const {
    for (const auto& [made, folder] : folders_[in]->names)
      if (Folded(made) == Folded(name)) return long(folder);
    return -1;
  }
  // A node id for the folder as reached by one spelling, as a file system
  // that knows names by their path gives one.
  uint64_t IdOf(uint64_t parent, const std::string& name, size_t folder) {
    uint64_t& id = byName_[{parent, name}];
    if (!id) {
      id = next_++;
      ids_[id] = folder;
    }
    return id;
  }
  static fuse_attr AttrOf(uint64_t id, size_t folder) {
    fuse_attr a{};
    a.ino = folder + 1;
    a.mode = S_IFDIR | 0755;
    a.nlink = 2;
    a.uid = getuid();
    a.gid = getgid();
    a.blksize = 4096;
    (void)id;
    return a;
  }
  void Reply(uint64_t unique, int error, const void* body = nullptr, size_t size = 0) {
    std::vector<char> out(sizeof(fuse_out_header) + (error ? 0 : size));
    fuse_out_header h{uint32_t(out.size()), -error, unique};
    std::memcpy(out.data(), &h, sizeof h);
    if (!error && size) std::memcpy(out.data() + sizeof h, body, size);
    if (write(fd_, out.data(), out.size()) < 0) return;
  }
  void ReplyEntry(uint64_t unique, uint64_t id, size_t folder) {
    fuse_entry_out e{};
    e.nodeid = id;
    e.generation = 1;
    e.attr = AttrOf(id, folder);
    Reply(unique, 0, &e, sizeof e);
  }
  void Serve() {
    std::vector<char> buffer(1 << 20);
    for (;;) {
      const ssize_t n = read(fd_, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < ssize_t(sizeof(fuse_in_header))) return;
      fuse_in_header in;
      std::memcpy(&in, buffer.data(), sizeof in);
      const char* body = buffer.data() + sizeof in;
      const auto at = ids_.find(in.nodeid);
      const bool known = at != ids_.end();
      const size_t folder = known ? at->second : 0;
      switch (in.opcode) {
        case FUSE_INIT: {
          fuse_init_in init;
          std::memcpy(&init, body, sizeof init);
          fuse_init_out o{};
          o.major = FUSE_KERNEL_VERSION;
          o.minor = init.minor < FUSE_KERNEL_MINOR_VERSION ? init.minor : FUSE_KERNEL_MINOR_VERSION;
          o.max_readahead = init.max_readahead;
          o.max_background = 16;
          o.congestion_threshold = 12;
          o.max_write = 65536;
          o.time_gran = 1;
          Reply(in.unique, 0, &o, sizeof o);
          break;
        }
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
          break;
        case FUSE_LOOKUP: {
          const std::string name = body;
          const long found = known ? Find(folder, name) : -1;
          if (found < 0) Reply(in.unique, ENOENT);
          else ReplyEntry(in.unique, IdOf(in.nodeid, name, size_t(found)), size_t(found));
          break;
        }
        case FUSE_MKDIR: {
          const std::string name = body + sizeof(fuse_mkdir_in);
          if (!known) {
            Reply(in.unique, ENOENT);
          } else if (Find(folder, name) >= 0) {
            Reply(in.unique, EEXIST);
          } else {
            folders_.push_back(std::make_unique<Folder>());
            folders_[folder]->names.push_back({name, folders_.size() - 1});
            ReplyEntry(in.unique, IdOf(in.nodeid, name, folders_.size() - 1), folders_.size() - 1);
          }
          break;
        }
        case FUSE_GETATTR:
        case FUSE_SETATTR: {
          fuse_attr_out o{};
          o.attr = AttrOf(in.nodeid, folder);
          if (known) Reply(in.unique, 0, &o, sizeof o);
          else Reply(in.unique, ENOENT);
          break;
        }
        case FUSE_OPENDIR: {
          fuse_open_out o{};
          Reply(in.unique, 0, &o, sizeof o);
          break;
        }
        case FUSE_READDIR: {
          fuse_read_in r;
          std::memcpy(&r, body, sizeof r);
          std::vector<char> out;
          const auto& names = folders_[folder]->names;
          for (size_t i = size_t(r.offset); i < names.size(); ++i) {
            const std::string& name = names[i].first;
            const size_t size = FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + name.size());
            if (out.size() + size > r.size) break;
            std::vector<char> entry(size);
            fuse_dirent d{};
            d.ino = names[i].second + 1;
            d.off = i + 1;
            d.namelen = uint32_t(name.size());
            d.type = S_IFDIR >> 12;
            std::memcpy(entry.data(), &d, FUSE_NAME_OFFSET);
            std::memcpy(entry.data() + FUSE_NAME_OFFSET, name.data(), name.size());
            out.insert(out.end(), entry.begin(), entry.end());
          }
          Reply(in.unique, 0, out.data(), out.size());
          break;
        }
        case FUSE_STATFS: {
          fuse_statfs_out o{};
          o.st.bsize = o.st.frsize = 4096;
          o.st.namelen = 255;
          Reply(in.unique, 0, &o, sizeof o);
          break;
        }
        case FUSE_RELEASEDIR:
        case FUSE_FLUSH:
        case FUSE_FSYNCDIR:
        case FUSE_ACCESS:
          Reply(in.unique, 0);
          break;
        default:
          Reply(in.unique, ENOSYS);
      }
    }
  }

  int fd_ = -1;
  std::vector<std::unique_ptr<Folder>> folders_;
  std::map<uint64_t, size_t> ids_;
  std::map<std::pair<uint64_t, std::string>, uint64_t> byName_;
  uint64_t next_ = FUSE_ROOT_ID + 1;
};
