// Temporary: the archive summary API until the archive branch lands (removed at the merge).
#include "pending_archive_api.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/dos/archive_volume.h"
#include "platform/dos/modules.h"

namespace pc {
// Appends to `summary` without clearing it: every entry's name in the order the module's reader
// lists them, and at most 65536 bytes of the first entry named FILE_ID.DIZ in any letter case.
// False when the file cannot be opened, no reader comes from the module, or the read fails.
bool summarise_archive(const char* path, ArchiveSummary& summary, std::string& error) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open";
    return false;
  }
  void* entry = load_module_entry("oxil-archive.so", "oxil_archive_module", error, true);
  const ArchiveModule* reader =
      entry ? reinterpret_cast<const ArchiveModule* (*)()>(entry)() : nullptr;
  ArchiveReading reading;
  bool ok = reader && reader->read(fd, reading, error);
  // Closed whether or not the read succeeded, before either return.
  close(fd);
  if (!ok) return false;
  for (auto& f : reading.files) {
    summary.names.push_back(f.name);
    std::string upper;
    for (char c : f.name) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (upper == "FILE_ID.DIZ" && summary.diz.empty()) summary.diz = f.bytes.substr(0, 65536);
  }
  return true;
}
bool archive_pack_name(const char* path) {
  std::string p = path;
  struct stat st {};
  if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
    std::string paths = p + "/paths";
    return stat(paths.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }
  std::string lower;
  for (char c : p) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  for (const char* ext : {".zip", ".rar", ".7z", ".lzh", ".lha", ".arj", ".tgz", ".tar.gz"})
    if (lower.ends_with(ext)) return true;
  return false;
}
void unmount_archive() { mount_archive_files({}); }
}  // namespace pc
